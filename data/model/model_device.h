#pragma once
// What the model code needs from a drawing device: static vertex buffers for mesh
// parts, textures made from image files, and the device lock. The client implements
// it over its render device; the match server has none (a null Model_device*), so
// the model code and everything that loads models stays free of graphics.
//
// Threads: models are loaded on the scene's loader thread while the main thread
// draws. Every call here may come from any thread and makes no graphics call of its
// own: the data stays on the CPU side until the drawing thread first uses it, and a
// released object is freed there too. The model code takes the lock around its
// device work as the drawing code does around drawing.
#include <cstddef>
#include <cstdint>

struct Skin_vertex;

// A static vertex buffer of Skin_vertex records.
class Device_vertex_buffer {
public:
    virtual uint32_t vertex_count() const = 0;
    // Gives the buffer back to its device; the object is gone afterwards.
    virtual void release() = 0;

protected:
    ~Device_vertex_buffer() = default;
};

// A texture made from an image file's bytes.
class Device_texture {
public:
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Gives the texture back to its device; the object is gone afterwards.
    virtual void release() = 0;

protected:
    ~Device_texture() = default;
};

class Model_device {
public:
    // The device lock (re-entrant): every use of the device by the loader and the
    // drawing thread happens inside it. Usable with std::lock_guard.
    virtual void lock() = 0;
    virtual void unlock() = 0;

    // A buffer holding a copy of count vertices; null when the device refuses it.
    virtual Device_vertex_buffer* create_vertex_buffer(const Skin_vertex* vertices, uint32_t count) = 0;
    // A texture from the bytes of an image file (PNG, JPEG, BMP, TGA) at the image's
    // own size with one level; null when the bytes are no image the device reads.
    virtual Device_texture* create_texture(const uint8_t* bytes, size_t size) = 0;

protected:
    ~Model_device() = default;
};

// Holds a device's lock for a scope; does nothing without a device (the server).
class Model_device_lock {
public:
    explicit Model_device_lock(Model_device* device) : device_(device) {
        if (device_) device_->lock();
    }
    ~Model_device_lock() {
        if (device_) device_->unlock();
    }
    Model_device_lock(const Model_device_lock&) = delete;
    Model_device_lock& operator=(const Model_device_lock&) = delete;

private:
    Model_device* device_;
};
