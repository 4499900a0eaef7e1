#pragma once

struct ApplicationServices;

// Puts the tags commands into every main window (TagsResponder). Called once at start-up, before the
// first window is made.
namespace TagsInstaller {

void install(ApplicationServices& services);

} // namespace TagsInstaller
