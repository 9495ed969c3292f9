#pragma once
// The error a call must raise, handed back for the test's own checks:
//
//     const auto e = ExpectThrow<EMySQLNativeException>([&] { query.Open(); }, "the killed statement");
//     ASSERT_TRUE(e);
//     EXPECT_EQ(e->ErrorCode(), 1317u);
//
// A call that returns, or raises anything else, is a failure at the caller's line that says
// what happened (the other error's type and text); the result is then empty, and the ASSERT
// ends the test as a FAIL() in the call's place would have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace expect_throw_detail {

inline std::string Name(const std::type_info &type)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    std::free(readable);
    return name;
}

template <class E>
std::string Name()
{
    return Name(typeid(E));
}

inline void Fail(const std::source_location &where, const std::string &what, const std::string &context)
{
    ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
        << (context.empty() ? std::string() : context + ": ") << what;
}

} // namespace expect_throw_detail

// `Unwanted`, when given, is a narrower kind of E that does not count: ExpectThrow<EDatabaseError,
// EMySQLNativeException> wants an error of the layer itself, not one the server reported.
template <class E, class Unwanted = void, class F>
std::optional<E> ExpectThrow(F &&action, const std::string &context = {},
                             const std::source_location where = std::source_location::current())
{
    static_assert(std::is_void_v<Unwanted> || std::is_base_of_v<E, Unwanted>,
                  "the unwanted error is a kind of the wanted one");
    using namespace expect_throw_detail;
    try {
        std::forward<F>(action)();
    } catch (const E &e) {
        if constexpr (!std::is_void_v<Unwanted>) {
            if (dynamic_cast<const Unwanted *>(&e)) {
                Fail(where, "raised " + Name(typeid(e)) + " (" + e.what() + "), which is a " + Name<Unwanted>()
                                + ", not the " + Name<E>() + " wanted",
                     context);
                return std::nullopt;
            }
        }
        return e;
    } catch (const std::exception &e) {
        Fail(where, "raised " + Name(typeid(e)) + " (" + e.what() + "), not " + Name<E>(), context);
        return std::nullopt;
    } catch (...) {
        Fail(where, "raised something that is no std::exception, not " + Name<E>(), context);
        return std::nullopt;
    }
    Fail(where, "raised nothing, not " + Name<E>(), context);
    return std::nullopt;
}
