#pragma once

#include <cstddef>
#include <utility>
#include <variant>

// The outcome of an operation: a value or an error. Kept as a variant with fixed positions so that a
// result whose value and error share one type still tells the two apart.
template <class T, class E> class Result {
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool isSuccess() const { return m_outcome.index() == 0; }
    // The value; only valid for a success.
    const T& value() const { return std::get<0>(m_outcome); }
    // The error; only valid for a failure.
    const E& error() const { return std::get<1>(m_outcome); }
    // The value, or the error thrown as it is.
    const T& get() const
    {
        if (!isSuccess()) {
            throw error();
        }
        return value();
    }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> index, V&& outcome)
        : m_outcome(index, std::forward<V>(outcome))
    {
    }

    std::variant<T, E> m_outcome;
};
