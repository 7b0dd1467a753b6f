// Names for parameterised cases. A test name takes only letters, digits and
// '_', so a case's own name (a chip, a fixture file, a bench value, a phrase)
// has every other character turned into '_', and an empty one is "empty":
//
//   INSTANTIATE_TEST_SUITE_P(Files, Convert, ::testing::ValuesIn(cases), CaseName{});
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

inline std::string test_name(std::string text) {
    if (text.empty()) {
        return "empty";
    }
    for (char& c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return text;
}

// Names each case after its `name` member.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return test_name(info.param.name);
    }
};
