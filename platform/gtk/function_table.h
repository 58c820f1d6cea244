#pragma once
// The stand-ins of a generated function table (function_table.cmake): where a call goes
// while the table's library is not loaded yet.

#include <cstddef>

namespace vellumo::gtk {

// A call made before its library was loaded, which no key, timer or signal may make: in
// a debug build the program ends here, naming the function; otherwise it says so on
// stderr and the call returns at once with zero (null, false), neither waiting for the
// load nor making it.
void CalledBeforeLoad(const char* function);

// The stand-in for function Names[I], of type F.
template <const auto& Names, std::size_t I, typename F> struct BeforeLoad;

template <const auto& Names, std::size_t I, typename R, typename... A>
struct BeforeLoad<Names, I, R (*)(A...)> {
    static R Call(A...) {
        CalledBeforeLoad(Names[I]);
        return R();
    }
};

template <const auto& Names, std::size_t I, typename R, typename... A>
struct BeforeLoad<Names, I, R (*)(A..., ...)> {
    static R Call(A..., ...) {
        CalledBeforeLoad(Names[I]);
        return R();
    }
};

} // namespace vellumo::gtk
