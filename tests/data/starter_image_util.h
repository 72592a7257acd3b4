#pragma once
// A picture of the starter data's archive "trchara", decoded (empty on a failure,
// which is reported). For the tests of the generated textures.
#include "data/image.h"
#include "data/pack.h"

#include <gtest/gtest.h>

#include <string>

namespace data_test {

inline qv::Image_rgba load_starter_image(const std::string& name) {
    Pack_data h;
    qv::Image_rgba image;
    EXPECT_TRUE(pack_registry().load("trchara", name.c_str(), h)) << name;
    if (h.data) {
        EXPECT_TRUE(qv::decode_image(h.data, h.size, image)) << name;
    }
    return image;
}

} // namespace data_test
