#pragma once

#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// An edit whose verdict (ssh's reading of the files after it, compared with the reading before) is worked
// out off the thread that makes the edit, so that the thread goes on serving others meanwhile.
//
// While one is open on a thread, the outermost EntryEdit transaction there that needs such a verdict and
// finds none kept for its readings takes the edit back, leaving nothing behind (no undo step either), and
// notes the readings before and after it (`awaited`); its result awaits a verdict. The caller works the
// verdict out on a worker (`judge`, from copies of the texts), keeps it on the document's thread (`keep`)
// and makes the edit again from the start. Made on the same document, the edit comes to the same readings
// and takes the kept verdict; made on a document another edit changed meanwhile, it comes to other
// readings and awaits a verdict of its own: an edit is never judged against a reading made before an
// earlier edit was applied.
//
// A sketch makes the edit without the checks that ask ssh's reading of the document as the edit leaves it
// (an option's value that ssh would never use, the place of a new host), and always takes it back: it only
// gives the texts the edit comes to, so that their reading is made on the worker too. The edit made again
// runs every check.
class DeferredVerdict {
public:
    enum class Mode { sketch, full };
    // Open on the calling thread until it goes; one at a time.
    explicit DeferredVerdict(Mode mode);
    ~DeferredVerdict();
    DeferredVerdict(const DeferredVerdict&) = delete;
    DeferredVerdict& operator=(const DeferredVerdict&) = delete;

    // A new host moved to its place by the edit taken back (HostPlacement): from the reading `start`, the
    // edit came to the texts `made`, the host standing at `place` there; it was put before the sections
    // `before`, in turn, and the user told `note`. The edit made again comes to the same texts and puts
    // the host there again, without working its place out anew.
    struct Placed {
        std::shared_ptr<const ConfigFile::Reading> start;
        ReadingFiles made;
        std::pair<QString, ConfigWriter::Span> place;
        std::vector<ObjectID> before;
        QString note;
    };
    // An edit taken back for its verdict.
    struct Awaited {
        std::shared_ptr<const ConfigFile::Reading> before;
        std::shared_ptr<const ConfigFile::Reading> after;
        // What a worker reads: the texts, and what the document keeps of the files ssh's reading reads itself
        // (shared under its locks), sharing no reading with the document's thread.
        SshReading::Source beforeSource;
        SshReading::Source afterSource;
        // The new hosts the edit moved on its way to `after`, kept with its verdict.
        std::vector<Placed> placed;
    };
    // The edit made while this was open, when it was taken back for its verdict.
    const std::optional<Awaited>& awaited() const { return m_awaited; }

    struct Verdict {
        std::optional<QString> problem;
        // ssh's reading after the edit, handed to the document's reading of those texts.
        std::shared_ptr<const SshReading> after;
    };
    // On any thread: the verdict of the edit from `before` to `after`, from readings made afresh here.
    static Verdict judge(const SshReading::Source& before, SshReading::Source after);
    // On the document's thread: keeps the verdict for the edit made again (a few at most). Gives back the
    // oldest one kept when it makes room, for the caller to let go where it will.
    static std::optional<Verdict> keep(const Awaited& awaited, Verdict verdict);
    // Lets go of `held` on a worker: what a verdict holds owns readings of every file, and this thread does
    // not spend its time freeing them.
    static void letGoElsewhere(std::shared_ptr<const void> held);

    // The one open on this thread, if any.
    static DeferredVerdict* open();
    bool sketching() const { return m_mode == Mode::sketch; }
    // Notes a check the sketch skipped. A sketch refused having skipped none is refused as the edit made
    // with every check would be, with the same words.
    void skipCheck() { m_skipped = true; }
    bool skippedChecks() const { return m_skipped; }
    // Takes the verdict kept for an edit from the reading `before` to texts equal to those of `after`,
    // handing `after` the reading made for it; none when there is none.
    static std::optional<std::optional<QString>> take(
        const std::shared_ptr<const ConfigFile::Reading>& before, const ConfigFile::Reading& after);
    // Notes the edit taken back for its verdict.
    void await(std::shared_ptr<const ConfigFile::Reading> before, std::shared_ptr<const ConfigFile::Reading> after);
    // Notes a new host moved by the edit made while this is open, for the verdict it may await.
    void notePlaced(Placed placed) { m_placed.push_back(std::move(placed)); }
    // The move of a new host kept with a verdict for an edit from `start` to texts equal to those of `made`,
    // the host standing at `place` there; none when there is none.
    static std::optional<Placed> placed(const std::shared_ptr<const ConfigFile::Reading>& start,
        const ConfigFile::Reading& made, const std::pair<QString, ConfigWriter::Span>& place);
    // Whether ssh reads the same texts from both. An edit made again renders equal texts, but the entries
    // it made anew (a new host) are other objects each time: only the texts count.
    static bool sameTexts(const ReadingFiles& a, const ReadingFiles& b);

private:
    Mode m_mode;
    DeferredVerdict* m_outer;
    bool m_skipped = false;
    std::optional<Awaited> m_awaited;
    std::vector<Placed> m_placed;
};
