#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace linesketch::testing {

// A case of a table-driven or parameterised test that carries its name.
template <typename Case>
concept NamedCase = requires(const Case& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

// GoogleTest prints a failing case by its name (a file brings this in with
// `using testing::PrintTo;` where its cases are declared).
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The name of a parameterised test's case, for INSTANTIATE_TEST_SUITE_P.
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

}  // namespace linesketch::testing
