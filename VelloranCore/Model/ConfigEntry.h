#pragma once

#include "ConfigEntryFeature.h"
#include "HostAvailability.h"
#include "Keyword.h"
#include "KeywordGroup.h"
#include "ModelTestGate.h"
#include "OptionalText.h"

#include "Platform/Store/MemberList.h"
#include "Platform/Store/OneToMany.h"
#include "Platform/Store/StoreObject.h"
#include "VelloranCore/Foundation/SharedText.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

class ConfigEntryGroup;
class KeyValue;
class KeyValueGroup;

// One entry of a configuration: a `Host` or `Match` section, and the base of the other entry kinds
// (sidebar groups, include groups, included hosts, the global options). Setters of texts that are
// written into the file refuse (throw AppError) line breaks and NUL characters, which would write
// extra lines that ssh obeys.
class ConfigEntry : public StoreObject {
public:
    static constexpr const char* aliasKey = "alias";
    static constexpr const char* commentKey = "comment";
    static constexpr const char* hostNameKey = "hostName";
    static constexpr const char* userKey = "user";
    static constexpr const char* portKey = "port";
    static constexpr const char* iconKey = "icon";
    static constexpr const char* shortcutNumberKey = "shortcutNumber";
    static constexpr const char* tagLabelsKey = "tagLabels";
    static constexpr const char* isGroupKey = "isGroup";
    static constexpr const char* isInactiveKey = "isInactive";
    static constexpr const char* matchConfigEntryKey = "matchConfigEntry";
    static constexpr const char* orderKey = "order";
    static constexpr const char* parentGroupKey = "parentGroup";
    static constexpr const char* keyValueGroupsKey = "keyValueGroups";
    static constexpr const char* availabilityKey = "availability";

    // The result of a connection or availability check, with the messages for the user.
    struct ValidationResult {
        bool isValid = true;
        QStringList errors;
        static const ValidationResult valid;
        friend bool operator==(const ValidationResult&, const ValidationResult&) = default;
    };

    static const Entity& staticEntity();
    const Entity& entity() const override { return staticEntity(); }
    static const OneToMany<ConfigEntry, KeyValueGroup, MemberList<KeyValueGroup>>& keyValueGroupsRelationship();

    // Stored attributes.
    QString alias() const { return m_alias.text(); }
    const std::optional<QString>& comment() const { return rare().comment; }
    std::optional<QString> hostName() const { return m_hostName.value(); }
    std::optional<QString> user() const { return m_user.value(); }
    std::optional<int> port() const { return m_port == noPort ? std::nullopt : std::optional(m_port); }
    const std::optional<QString>& icon() const { return rare().icon; }
    std::optional<int> shortcutNumber() const { return rare().shortcutNumber; }
    const QString& tagLabels() const { return rare().tagLabels; }
    bool isGroup() const { return m_isGroup; }
    bool isInactive() const { return m_isInactive; }
    bool matchConfigEntry() const { return m_matchConfigEntry; }
    std::optional<qint64> order() const { return m_order == noOrder ? std::nullopt : std::optional(m_order); }

    // Relationships.
    ConfigEntryGroup* parentGroup() const { return m_rare ? m_rare->parentGroup : nullptr; }
    // The option groups in order; those not made yet are made first (see optionGroupsMade()).
    const MemberList<KeyValueGroup>& keyValueGroups() const;
    // The option groups made so far, in order. An entry made by an edit has all of them; one read from a
    // file gets a group when an option is read into it, and the others once somebody asks for its groups.
    // Every option is in one of them, so what only looks for options needs no more and makes none.
    const MemberList<KeyValueGroup>& optionGroupsMade() const { return m_keyValueGroups; }
    // The last group of `kind` among them; none when there is none.
    KeyValueGroup* optionGroupMade(KeywordGroup kind) const;

    // Not stored: set by the availability checks; observers hear of the change before it happens.
    HostAvailability availability() const { return m_availability; }
    void setAvailability(HostAvailability availability);

    // The option groups by kind (a later group of the same kind wins).
    QHash<KeywordGroup, KeyValueGroup*> optionGroups() const;
    // The option groups in order: the children of the entry in the option outline.
    QList<KeyValueGroup*> childrenArray() const { return keyValueGroups(); }
    // True when the application option "#VELLORANTemplate" has exactly the value "yes".
    bool isTemplate() const;
    // The members of a group in its order; empty for other kinds.
    virtual QList<ConfigEntry*> childEntries() const { return {}; }
    // The members of a group that pass the sidebar filter, in the group's order; empty for others.
    virtual QList<ConfigEntry*> filteredChildEntries() const { return {}; }

    virtual bool hasFeature(ConfigEntryFeature feature) const;

    // The option of an application keyword, compared by raw value; none when missing.
    virtual KeyValue* getAppOptionKeyValue(Keyword keyword) const;

    // Connection checks and accessors used by the connector.
    ValidationResult validateForConnection() const;
    ValidationResult validateForAvailabilityCheck() const;
    bool canBeUsedForConnection() const { return validateForConnection().isValid; }
    // The keys on whose changes the two answers below and above depend: "alias", "hostName",
    // "isTemplate" (changes with the application options) and "user".
    static const QStringList& keyPathsAffectingConnectionChecks();
    bool canBeUsedForAvailabilityCheck() const { return validateForAvailabilityCheck().isValid; }
    // The value of "#VELLORANTerminal" when set, else the terminal setting.
    QString terminalDesktopId() const;
    // The value of "#VELLORANConnectionCommand" when set (the connection layer resolves it).
    std::optional<QString> connectionCommandId() const;
    // The host name when set, else the alias up to its first blank or tab.
    QString sshHost() const;
    int sshPort() const { return port().value_or(22); }
    // The text of "#VELLORANPortKnocking" (the connection layer parses it); none without option or value.
    std::optional<QString> portKnockingText() const;

    // The connection layer tells the model which fields a connection command uses ("alias", "user",
    // "hostname", "port", ...), given the id of the entry's command (none: the default command).
    using ConnectionCommandOptionsResolver = std::function<QStringList(const std::optional<QString>& commandId)>;
    static void setConnectionCommandOptionsResolver(ConnectionCommandOptionsResolver resolver);
    // Receives the password account of each deleted entry, so that its keychain item can be
    // removed after the next save unless another entry still names it.
    using PasswordAccountRemovalHandler = std::function<void(const QString& account)>;
    static void setPasswordAccountRemovalHandler(PasswordAccountRemovalHandler handler);

    // The first word of a host pattern list: up to the first blank or tab.
    static QString firstPattern(const QString& alias);
    // Refuses texts with CR, LF or NUL (throws AppError naming `what`, e.g. "The alias").
    static void checkSingleLine(const std::optional<QString>& text, const QString& what);
    // The same with `what` untranslated: it is translated only for the message, not on every check.
    static void checkSingleLine(const std::optional<QString>& text, const char* what);

private:
    // The raw setters: they store what they are given. Every user edit goes through EntryEdit, which
    // checks it first; the reader fills the model from the file; the model's own classes keep their
    // relationships; test and bench programs reach them through ModelTestGate.
    friend class EntryEdit;
    friend class ConfigReaderFileContext;
    friend class ConfigReaderIncludeFileContext;
    friend class ConfigFile;
    friend class GlobalConfigEntry;
    friend class IncludeEntryGroup;
    friend class IncludedEntry;
    friend class TagsRepository;
    friend class ModelTestGate;

    void setAlias(const QString& alias);
    // A comment may have several lines ("\n"); CR and NUL are refused.
    void setComment(const std::optional<QString>& comment);
    void setHostName(const std::optional<QString>& hostName);
    void setUser(const std::optional<QString>& user);
    void setPort(std::optional<int> port);
    // Stored as given ("free-bsd" included); groups refuse more (checkIcon).
    void setIcon(const std::optional<QString>& icon);
    void setShortcutNumber(std::optional<int> shortcutNumber);
    void setTagLabels(const QString& tagLabels);
    void setInactive(bool inactive);
    void setMatchConfigEntry(bool match);
    void setOrder(std::optional<qint64> order);
    // Moves the entry into `group` (none: to the top level). A group is refused (AppError) in itself
    // or below itself.
    void setParentGroup(ConfigEntryGroup* group);
    // Adds an option of a known keyword to the entry's option group of the keyword's group (none
    // and no change when the entry has no such group). Groups apply it to their members instead and
    // return none.
    virtual KeyValue* addKeyword(Keyword keyword, const QString& value);
    // Adds an option with a free key to the group `others`.
    virtual KeyValue* addCustomKeyValue(const QString& key, const QString& value);
    // Removes the option from its group and deletes it.
    virtual void removeKeyValue(KeyValue* keyValue);
    // Stores the port-knocking text: adds the option for a non-empty text, changes an existing one,
    // removes it for the empty text.
    void setPortKnockingText(const QString& text);
    // The group of `kind` an option being read goes to: the last one, made now when the entry has none
    // yet; none for a kind the entry has no group for.
    KeyValueGroup* optionGroupForReading(KeywordGroup kind);
    // Holds its alias and host name in `text`, the entry's rendering that its document keeps, where that
    // has them, rather than in buffers of their own (see Utils::shareWithin). They read the same: nothing
    // is reported, undone or marked changed.
    void shareTexts(const QString& text);

protected:
    void awakeFromInsert() override;
    void prepareForDeletion() override;
    void collectCascade(std::vector<StoreObject*>& objects) const override;
    void nullifyRelationships() override;
    void setIsGroup(bool isGroup);
    // The first option group of the given kind; none when the entry has none.
    KeyValueGroup* optionGroup(KeywordGroup kind) const;
    // Checks an alias before it is stored; groups refuse more.
    virtual void checkAlias(const QString& alias) const;
    // Checks an icon name before it is stored; groups refuse more.
    virtual void checkIcon(const QString& icon) const;

private:
    friend class ConfigEntryGroup;
    friend class KeyValueGroup;
    // What few entries have: made when one of them is first set, and kept from then on (the undo
    // steps of its fields refer to them).
    struct Rare {
        std::optional<QString> comment;
        std::optional<QString> icon;
        QString tagLabels;
        std::optional<int> shortcutNumber;
        // Few entries are in a group. The store sets it in step with the group's list of its members (see
        // ConfigEntryGroup::entriesRelationship).
        ConfigEntryGroup* parentGroup = nullptr;
    };
    const Rare& rare() const;
    template <class T> void setRareValue(T Rare::*field, T value, const char* key);
    // Sets the link to the entry's group, for the store.
    void linkParentGroup(ConfigEntryGroup* group);

    QList<QString> aliasErrors(const QString& terminal) const;
    // Makes the group of `kind` (one of KeywordGroup::entryGroups()) in its place among those made,
    // quietly: as if it had been made with the entry.
    KeyValueGroup* makeOptionGroup(KeywordGroup kind);
    void makeOptionGroups();

    // A large file has tens of thousands of entries: the small fields come first, where they fill the
    // room the base leaves at its end, and what few entries have waits in `m_rare`.
    bool m_isGroup = false;
    bool m_isInactive = false;
    bool m_matchConfigEntry = false;
    // True once every group of KeywordGroup::entryGroups() was made: none is made again after that,
    // also when one is deleted.
    bool m_optionGroupsMade = false;
    HostAvailability m_availability = HostAvailability::unknown;
    // No port comes near the lowest number: it stands for none, in the room a std::optional spends on its flag.
    static constexpr int noPort = std::numeric_limits<int>::min();
    int m_port = noPort;
    // Held as a shared text (16 bytes where a QString takes 24); none is the null alias.
    SharedText m_alias;
    OptionalText m_hostName;
    OptionalText m_user;
    // No order comes near the lowest number: it stands for none, in the room a std::optional spends on its flag.
    static constexpr qint64 noOrder = std::numeric_limits<qint64>::min();
    qint64 m_order = noOrder;
    MemberList<KeyValueGroup> m_keyValueGroups;
    std::unique_ptr<Rare> m_rare;
};
