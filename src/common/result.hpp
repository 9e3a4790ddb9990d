// Result<T, E>: a value or an error, the return type of every fallible operation.
//
//   Result<int, OcrError> parse(...);
//   if (!r) return Err(r.take_error());
//   use(*r);
//
// An error converts on return: `return Err(MnnError{...})` works in a function returning
// Result<T, OcrError> because OcrError is constructible from MnnError.
#pragma once

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace vorx {

// Marks a value as the error alternative of a Result.
template <class E> struct Err {
    E error;
    explicit Err(E e) : error(std::move(e)) {}
};
template <class E> Err(E) -> Err<E>;

template <class T, class E> class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    template <class U, class = std::enable_if_t<!std::is_same_v<std::decay_t<U>, Result> &&
                                                std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::decay_t<U>, T>>>
    Result(U&& value) : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class U, class = std::enable_if_t<std::is_constructible_v<E, U&&>>>
    Result(Err<U> e) : storage_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return check_value(), std::get<0>(storage_); }
    const T& value() const& { return check_value(), std::get<0>(storage_); }
    T&& value() && { return check_value(), std::get<0>(std::move(storage_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const { return check_error(), std::get<1>(storage_); }
    E take_error() { return check_error(), std::get<1>(std::move(storage_)); }

private:
    void check_value() const {
        if (!ok()) std::abort();
    }
    void check_error() const {
        if (ok()) std::abort();
    }
    std::variant<T, E> storage_;
};

// Success without a value.
struct Unit {};

template <class E> class [[nodiscard]] Result<void, E> {
public:
    using error_type = E;

    Result() = default;
    template <class U, class = std::enable_if_t<std::is_constructible_v<E, U&&>>>
    Result(Err<U> e) : storage_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const { return storage_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const E& error() const { return check_error(), std::get<1>(storage_); }
    E take_error() { return check_error(), std::get<1>(std::move(storage_)); }

private:
    void check_error() const {
        if (ok()) std::abort();
    }
    std::variant<Unit, E> storage_;
};

} // namespace vorx

// Evaluates `expr` (a Result); on error returns the error from the enclosing function.
#define VORX_TRY(expr)                                                                             \
    do {                                                                                           \
        auto vorx_try_result_ = (expr);                                                            \
        if (!vorx_try_result_) return ::vorx::Err(vorx_try_result_.take_error());                  \
    } while (0)

// Declares `var` from the value of `expr` (a Result), or returns its error.
#define VORX_TRY_ASSIGN(var, expr)                                                                 \
    auto VORX_CONCAT_(vorx_try_, __LINE__) = (expr);                                               \
    if (!VORX_CONCAT_(vorx_try_, __LINE__))                                                        \
        return ::vorx::Err(VORX_CONCAT_(vorx_try_, __LINE__).take_error());                        \
    var = std::move(VORX_CONCAT_(vorx_try_, __LINE__)).value()

#define VORX_CONCAT_INNER_(a, b) a##b
#define VORX_CONCAT_(a, b) VORX_CONCAT_INNER_(a, b)
