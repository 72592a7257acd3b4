#pragma once
// Helpers of the model-format tests: parse a text held in the test.
#include "data/text_block.h"

#include <gtest/gtest.h>

#include <string>

namespace model_test {

// Parses text (its first line is the header) with parser.
template <class Parser>
void parse_text(Parser& parser, const std::string& text) {
    Text_lines lines;
    ASSERT_TRUE(lines.assign_text(text, "test"));
    parse_lines(lines, parser);
}

} // namespace model_test
