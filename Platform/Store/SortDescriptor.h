/*
 * Orders lists of objects by one or more keys, each read through either a text getter or a number
 * getter. sort first reads every key of every object into columns of Values and then stable-sorts
 * a list of indexes, so the getters and the collator run once per object and key rather than once
 * per comparison. A Value records absence, a number, a plain text or a collator sort key. compare
 * puts absent before present before it looks at anything else.
 */
#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QList>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

// One key of an order: a text or number read from each object, ascending or descending. Absent
// values sort before present ones (ascending). Texts compare either plainly (by UTF-16 code units,
// case-sensitive) or localized and case-insensitive, as a user expects a list of names to be sorted.
template <class T> class SortDescriptor {
public:
    enum class Comparison { Plain, LocalizedCaseInsensitive };
    using TextGetter = std::function<std::optional<QString>(const T&)>;
    using NumberGetter = std::function<std::optional<qint64>(const T&)>;

    // Only the text getter is set, so valueOf reads text.
    static SortDescriptor text(
        const QString& key, TextGetter getter, bool ascending = true, Comparison comparison = Comparison::Plain)
    {
        SortDescriptor descriptor(key, ascending);
        descriptor.m_text = std::move(getter);
        descriptor.m_comparison = comparison;
        return descriptor;
    }

    // Only the number getter is set, and valueOf checks it first.
    static SortDescriptor number(const QString& key, NumberGetter getter, bool ascending = true)
    {
        SortDescriptor descriptor(key, ascending);
        descriptor.m_number = std::move(getter);
        return descriptor;
    }

    const QString& key() const { return m_key; }
    bool ascending() const { return m_ascending; }
    Comparison comparison() const { return m_comparison; }

    // Sorts `objects` by `descriptors` (the first decides, the next break ties); stable.
    template <class U> static void sort(QList<U*>& objects, const QList<SortDescriptor>& descriptors)
    {
        // With no keys, or fewer than two objects, there is nothing to reorder.
        if (descriptors.isEmpty() || objects.size() < 2) {
            return;
        }
        const qsizetype count = objects.size();
        std::vector<std::vector<Value>> keys;
        keys.reserve(descriptors.size());
        // Made at the first localized key and shared by every later one, so one sort builds at
        // most one collator.
        std::optional<QCollator> collator;
        for (const SortDescriptor& descriptor : descriptors) {
            std::vector<Value> column;
            column.reserve(count);
            for (const U* object : std::as_const(objects)) {
                column.push_back(descriptor.valueOf(*object, collator));
            }
            keys.push_back(std::move(column));
        }
        std::vector<qsizetype> indexes(count);
        std::iota(indexes.begin(), indexes.end(), 0);
        // Sorting indexes into the key columns, not the objects, lets each comparison read
        // precomputed values. stable_sort keeps objects that are equal on every key in their
        // incoming order.
        std::stable_sort(indexes.begin(), indexes.end(), [&](qsizetype a, qsizetype b) {
            for (qsizetype d = 0; d < descriptors.size(); ++d) {
                const int result = compare(keys[d][a], keys[d][b]);
                if (result != 0) {
                    // A descending key flips the result. For an absent and a present value compare
                    // gives -1, so ascending puts the absent one first and descending puts it
                    // last.
                    return descriptors[d].m_ascending ? result < 0 : result > 0;
                }
            }
            // Equal on every key, so neither goes first.
            return false;
        });
        QList<U*> sorted;
        sorted.reserve(count);
        for (const qsizetype index : indexes) {
            sorted.push_back(objects[index]);
        }
        objects = std::move(sorted);
    }

private:
    // Only the fields that the descriptor's kind fills are set; collated is set only for localized
    // texts.
    struct Value {
        bool present = false;
        qint64 number = 0;
        QString text;
        std::optional<QCollatorSortKey> collated;
    };

    SortDescriptor(const QString& key, bool ascending)
        : m_key(key)
        , m_ascending(ascending)
    {
    }

    Value valueOf(const T& object, std::optional<QCollator>& collator) const
    {
        Value value;
        // A number getter takes precedence; a descriptor made by text() has none.
        if (m_number) {
            if (const auto number = m_number(object)) {
                value.present = true;
                value.number = *number;
            }
            return value;
        }
        if (const auto text = m_text(object)) {
            value.present = true;
            if (m_comparison == Comparison::LocalizedCaseInsensitive) {
                if (!collator) {
                    // The C locale collates by code points and would keep case apart; a user
                    // without a locale still expects names ordered as words.
                    QLocale locale;
                    if (locale.language() == QLocale::C) {
                        locale = QLocale(QLocale::English, QLocale::UnitedStates);
                    }
                    collator.emplace(locale);
                    collator->setCaseSensitivity(Qt::CaseInsensitive);
                }
                // The sort key is computed once per object and then compared cheaply in every
                // comparison.
                value.collated.emplace(collator->sortKey(*text));
            } else {
                value.text = *text;
            }
        }
        return value;
    }

    static int compare(const Value& a, const Value& b)
    {
        // Absent sorts below present: -1 when only a is absent, 1 when only b is.
        if (a.present != b.present) {
            return a.present ? 1 : -1;
        }
        if (!a.present) {
            return 0;
        }
        // Both values come from the same descriptor, so when a has a collated key, b, being
        // present, has one too.
        if (a.collated) {
            return a.collated->compare(*b.collated);
        }
        // A number descriptor leaves both texts null, so plain text comparison runs only for texts
        // and numbers fall through to the last line.
        if (!a.text.isNull() || !b.text.isNull()) {
            return QString::compare(a.text, b.text, Qt::CaseSensitive);
        }
        return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    }

    QString m_key;
    bool m_ascending = true;
    Comparison m_comparison = Comparison::Plain;
    TextGetter m_text;
    NumberGetter m_number;
};
