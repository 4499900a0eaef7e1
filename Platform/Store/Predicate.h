#pragma once

#include <QString>

#include <functional>
#include <memory>

// A test of one object of type T. The format text only describes the test (for logs and tests);
// the callable is what runs. Copies share the callable, so a predicate made once can be handed out
// and compared by identity (`isSameAs`).
template <class T> class Predicate {
public:
    using Test = std::function<bool(const T&)>;

    Predicate() = default;
    Predicate(QString format, Test test)
        : m_format(std::move(format))
        , m_test(std::make_shared<const Test>(std::move(test)))
    {
    }

    explicit operator bool() const { return m_test != nullptr; }
    bool operator()(const T& object) const { return (*m_test)(object); }
    const QString& format() const { return m_format; }
    bool isSameAs(const Predicate& other) const { return m_test == other.m_test; }

private:
    QString m_format;
    std::shared_ptr<const Test> m_test;
};
