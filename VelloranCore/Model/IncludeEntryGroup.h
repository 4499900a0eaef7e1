#pragma once

#include "ConfigEntryGroup.h"

class IncludedFile;

// One `Include` pattern of the global section and the hosts read from the files it matched.
class IncludeEntryGroup : public ConfigEntryGroup {
public:
    static constexpr const char* filesKey = "files";

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }
    static const OneToMany<IncludeEntryGroup, IncludedFile>& filesRelationship();

    const QList<IncludedFile*>& files() const { return m_files; }
    Mode groupMode() const override { return Mode::include; }
    // "inc_" + the pattern.
    QString collapseKey() const override;
    bool hasFeature(ConfigEntryFeature feature) const override;

protected:
    void prepareForDeletion() override;
    void collectCascade(std::vector<StoreObject*>& objects) const override;
    // The pattern of an `Include` line is no group-line name: only line breaks are refused.
    void checkAlias(const QString& alias) const override;

private:
    friend class IncludedFile;
    QList<IncludedFile*> m_files;
};
