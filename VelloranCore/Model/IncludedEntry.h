/*
 * Declares the entry type for host sections of included files, with a back-pointer to the file it
 * came from.
 */
#pragma once

#include "ConfigEntry.h"

class IncludedFile;

// A host section read from an included file.
class IncludedEntry : public ConfigEntry {
public:
    static constexpr const char* fileKey = "file";

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }

    IncludedFile* file() const { return m_file; }
    void setFile(IncludedFile* file);
    bool hasFeature(ConfigEntryFeature feature) const override;

protected:
    void nullifyRelationships() override;

private:
    friend class IncludedFile;
    // Null until setFile. The file's relationship writes this field directly, which is why the
    // class is a friend.
    IncludedFile* m_file = nullptr;
};
