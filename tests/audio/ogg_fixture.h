#pragma once
// Ogg files for the sound tests: the starter data's effects and tracks, and copies
// of them with rewritten headers (comments, channel count, rate) made with libogg
// and libvorbis by re-paging the packets of an existing stream.
#include "data/pack.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace audio_test {

// An entry of the starter archive beside the programs.
inline std::vector<uint8_t> starter_entry(const std::string& name) {
    const std::filesystem::path archive = std::filesystem::path(QV_BIN_DIR) / "trchara";
    Pack_file pack;
    std::vector<uint8_t> out;
    if (!pack.open_fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC), "trchara")) return out;
    Pack_data h;
    if (pack.load_entry(name, h)) out.assign(h.data, h.data + h.size);
    return out;
}

struct Header_changes {
    std::optional<std::vector<std::string>> comments;  // replaces every comment
    std::optional<uint8_t> channels;
    std::optional<uint32_t> rate;
    bool page_per_packet = false;  // one audio packet per page: many small pages
    bool drop_audio = false;       // keep the three headers only: a stream without audio
};

// The same stream with its identification and comment headers changed.
inline std::vector<uint8_t> rewrite_ogg(const std::vector<uint8_t>& in, const Header_changes& changes) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buf = ogg_sync_buffer(&sync, static_cast<long>(in.size()));
    std::memcpy(buf, in.data(), in.size());
    ogg_sync_wrote(&sync, static_cast<long>(in.size()));
    ogg_stream_state is{};
    ogg_stream_state os{};
    bool started = false;
    ogg_page page;
    std::vector<uint8_t> out;
    auto take = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    int packet_no = 0;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!started) {
            ogg_stream_init(&is, ogg_page_serialno(&page));
            ogg_stream_init(&os, ogg_page_serialno(&page));
            started = true;
        }
        ogg_stream_pagein(&is, &page);
        ogg_packet p;
        while (ogg_stream_packetout(&is, &p) == 1) {
            if (packet_no > 2 && changes.drop_audio) continue;
            std::vector<uint8_t> data(p.packet, p.packet + p.bytes);
            ogg_packet q = p;
            ogg_packet made{};
            vorbis_comment vc;
            bool comment_made = false;
            if (packet_no == 0) {
                if (changes.channels) data[11] = *changes.channels;
                if (changes.rate) std::memcpy(&data[12], &*changes.rate, 4);
            } else if (packet_no == 1 && changes.comments) {
                vorbis_comment_init(&vc);
                for (const auto& c : *changes.comments) vorbis_comment_add(&vc, c.c_str());
                vorbis_commentheader_out(&vc, &made);
                data.assign(made.packet, made.packet + made.bytes);
                comment_made = true;
            }
            q.packet = data.data();
            q.bytes = static_cast<long>(data.size());
            ogg_stream_packetin(&os, &q);
            if (comment_made) {
                ogg_packet_clear(&made);
                vorbis_comment_clear(&vc);
            }
            if (packet_no == 2 || (packet_no > 2 && changes.page_per_packet))
                while (ogg_stream_flush(&os, &page) != 0) take(page);
            ++packet_no;
        }
    }
    while (ogg_stream_flush(&os, &page) != 0) take(page);
    if (started) {
        ogg_stream_clear(&is);
        ogg_stream_clear(&os);
    }
    ogg_sync_clear(&sync);
    return out;
}

// A working folder of its own whose "trchara_d" holds loose files: the archive
// registry finds them under pack "trchara" (there is no archive in the folder).
struct Loose_folder {
    std::filesystem::path dir;
    std::filesystem::path old_cwd;
    explicit Loose_folder(const std::string& name) {
        dir = std::filesystem::temp_directory_path() / ("qv_audio_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "trchara_d");
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        pack_registry().close_all();
    }
    ~Loose_folder() {
        pack_registry().close_all();
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream f(dir / "trchara_d" / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Copies of starter entries under their own names.
    void put_starter(std::initializer_list<const char*> names) const {
        for (const char* n : names) put(n, starter_entry(n));
    }
};

} // namespace audio_test
