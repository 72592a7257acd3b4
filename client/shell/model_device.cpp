/*
 * Wraps the graphics device's mesh buffers and textures in small heap objects that the model code
 * holds through its abstract interfaces. The create calls hand out a wrapper or null, the two free
 * functions at the end unwrap it for drawing, and release gives back the inner object together
 * with its wrapper.
 */
#include "client/shell/model_device.h"

#include "data/image.h"
#include "data/model/model.h"

namespace {

class Client_vertex_buffer final : public Device_vertex_buffer {
public:
    Client_vertex_buffer(qv::gfx::Mesh_buffer* buffer, uint32_t count) : buffer_(buffer), count_(count) {}
    uint32_t vertex_count() const override { return count_; }
    void release() override {
        buffer_->release();
        delete this;
    }
    qv::gfx::Mesh_buffer* buffer() const { return buffer_; }

private:
    // Private, so a wrapper can end only through release, which deletes the object; the pointer
    // must not be used after that call.
    ~Client_vertex_buffer() = default;
    qv::gfx::Mesh_buffer* buffer_;
    uint32_t count_;
};

class Client_texture final : public Device_texture {
public:
    explicit Client_texture(qv::gfx::Texture* texture) : texture_(texture) {}
    int width() const override { return texture_->width(); }
    int height() const override { return texture_->height(); }
    void release() override {
        texture_->release();
        delete this;
    }
    qv::gfx::Texture* texture() const { return texture_; }

private:
    ~Client_texture() = default;
    qv::gfx::Texture* texture_;
};

} // namespace

Client_model_device::Client_model_device(qv::gfx::Device* device, std::recursive_mutex& lock)
    : device_(device), lock_(lock) {}

Client_model_device::~Client_model_device() = default;

Device_vertex_buffer* Client_model_device::create_vertex_buffer(const Skin_vertex* vertices, uint32_t count) {
    if (!vertices || count == 0) return nullptr;
    // The count is widened to size_t before the multiplication, so a large count cannot wrap in 32
    // bits.
    qv::gfx::Mesh_buffer* buffer = buffers_.create(vertices, size_t{count} * sizeof(Skin_vertex));
    return buffer ? new Client_vertex_buffer(buffer, count) : nullptr;
}

Device_texture* Client_model_device::create_texture(const uint8_t* bytes, size_t size) {
    if (!device_) return nullptr;
    qv::Image_rgba image;
    // Bytes that do not decode give null, as a missing device does, so a caller has to expect a
    // model without this texture.
    if (!qv::decode_image(bytes, size, image)) return nullptr;
    qv::gfx::Texture* texture = device_->create_texture(image.width, image.height, std::move(image.pixels));
    return texture ? new Client_texture(texture) : nullptr;
}

qv::gfx::Mesh_buffer* mesh_buffer_of(Device_vertex_buffer* buffer) {
    // The cast is unchecked: a buffer from another kind of device would be misread here.
    return buffer ? static_cast<Client_vertex_buffer*>(buffer)->buffer() : nullptr;
}

qv::gfx::Texture* texture_of(const Device_texture* texture) {
    return texture ? static_cast<const Client_texture*>(texture)->texture() : nullptr;
}
