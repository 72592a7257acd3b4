#pragma once
// Helpers of the model tests: a device that records what the model code asks of it
// (buffers keep a copy of their vertices, textures their image size), and parsing of
// model texts held in the test.
#include "data/image.h"
#include "data/model/mki.h"
#include "data/model/mkm.h"
#include "data/model/model.h"
#include "data/model/model_device.h"
#include "data/model/mqo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace model_test {

class Recording_device final : public Model_device {
public:
    struct Buffer final : Device_vertex_buffer {
        Recording_device* owner;
        std::vector<Skin_vertex> vertices;
        uint32_t vertex_count() const override { return static_cast<uint32_t>(vertices.size()); }
        void release() override {
            ++owner->buffers_released;
            delete this;
        }
    };
    struct Texture final : Device_texture {
        Recording_device* owner;
        int w = 0, h = 0;
        int width() const override { return w; }
        int height() const override { return h; }
        void release() override {
            ++owner->textures_released;
            delete this;
        }
    };

    void lock() override {
        ++depth;
        ++locks;
    }
    void unlock() override { --depth; }
    Device_vertex_buffer* create_vertex_buffer(const Skin_vertex* v, uint32_t count) override {
        EXPECT_GT(depth, 0) << "vertex buffer made outside the device lock";
        if (refuse_after >= 0 && buffers_made >= refuse_after) return nullptr;
        ++buffers_made;
        auto* b = new Buffer;
        b->owner = this;
        b->vertices.assign(v, v + count);
        return b;
    }
    Device_texture* create_texture(const uint8_t* bytes, size_t size) override {
        EXPECT_GT(depth, 0) << "texture made outside the device lock";
        int32_t w = 0, h = 0;
        if (!qv::image_check_header(bytes, size, w, h)) return nullptr;
        ++textures_made;
        auto* t = new Texture;
        t->owner = this;
        t->w = w;
        t->h = h;
        return t;
    }

    int depth = 0;
    int locks = 0;
    int refuse_after = -1;          // refuse every buffer after this many (-1: never)
    int buffers_made = 0, buffers_released = 0;
    int textures_made = 0, textures_released = 0;
};

inline Text_lines lines_of(const std::string& text) {
    Text_lines lines;
    EXPECT_TRUE(lines.assign_text(text, "test"));
    return lines;
}

inline void parse_mqo(mqo& document, const std::string& text) { mqo_parse_lines(lines_of(text), document); }

template <class Parser>
void parse(Parser& parser, const std::string& text) {
    parse_lines(lines_of(text), parser);
}

// A text model with the given materials (whole material lines) and objects (whole
// "Object" chunks).
inline std::string mqo_text(const std::vector<std::string>& materials, const std::string& objects) {
    std::string text = "Metasequoia Document\nFormat Text Ver 1.0\n";
    text += "Material " + std::to_string(materials.size()) + " {\n";
    for (const std::string& m : materials) text += "\t" + m + "\n";
    return text + "}\n" + objects + "Eof\n";
}

// An "Object" chunk: vertices "x y z" and face lines "3 V(a b c) M(m) ...".
inline std::string object_chunk(const std::string& name, const std::vector<std::string>& vertices,
                                const std::vector<std::string>& faces, int visible = 15) {
    std::string text = "Object \"" + name + "\" {\n\tvisible " + std::to_string(visible) + "\n";
    text += "\tvertex " + std::to_string(vertices.size()) + " {\n";
    for (const std::string& v : vertices) text += "\t\t" + v + "\n";
    text += "\t}\n\tface " + std::to_string(faces.size()) + " {\n";
    for (const std::string& f : faces) text += "\t\t" + f + "\n";
    return text + "\t}\n}\n";
}

} // namespace model_test
