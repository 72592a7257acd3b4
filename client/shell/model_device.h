#pragma once
// The client's device for models: vertex buffers and textures for the model code,
// made on any thread without a GL call (the loader thread makes them) and uploaded
// by the drawing thread at first use, under the client's device lock.
#include "data/model/model_device.h"
#include "platform/gfx/device.h"
#include "platform/gfx/mesh_buffers.h"

#include <cstdint>
#include <mutex>

class Client_model_device final : public Model_device {
public:
    // Made and destroyed on the drawing thread with the device's context current;
    // the device outlives it. lock is the device lock shared with drawing.
    Client_model_device(qv::gfx::Device* device, std::recursive_mutex& lock);
    ~Client_model_device();
    Client_model_device(const Client_model_device&) = delete;
    Client_model_device& operator=(const Client_model_device&) = delete;

    void lock() override { lock_.lock(); }
    void unlock() override { lock_.unlock(); }
    Device_vertex_buffer* create_vertex_buffer(const Skin_vertex* vertices, uint32_t count) override;
    // Decodes the image (capped sizes) and makes a device texture of it.
    Device_texture* create_texture(const uint8_t* bytes, size_t size) override;

    // Drawing thread: frees what other threads released.
    void collect_released() { buffers_.collect_released(); }
    qv::gfx::Mesh_buffers& buffers() { return buffers_; }

private:
    qv::gfx::Device* device_;
    std::recursive_mutex& lock_;
    qv::gfx::Mesh_buffers buffers_;
};

// What the drawing code binds for the model code's objects (all made by a
// Client_model_device); null for null.
qv::gfx::Mesh_buffer* mesh_buffer_of(Device_vertex_buffer* buffer);
qv::gfx::Texture* texture_of(const Device_texture* texture);
