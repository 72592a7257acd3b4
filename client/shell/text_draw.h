#pragma once
// Text on screen: every text is drawn with a drop shadow, through one of the device
// record's fonts; a null font draws nothing. Text is CP932, and it is measured with
// fixed widths per character so that screens can place and cut text without asking
// the font (a lone lead byte at the end counts as a single-byte character).
#include "platform/gfx/font.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t TEXT_SHADOW_COLOUR = 0xC03FA990u;
inline constexpr uint32_t TEXT_COLOUR = 0xFFFFFFFFu;

// Four 0..1 floats as ARGB bytes: 255 at 1 or more, 0 at 0 or less, else
// value x 255 + 0.5 truncated.
uint32_t colour_from_floats(float r, float g, float b, float a);

// Shadow at (x + 1, y + 1) in the fixed shadow colour, then the text at (x, y) in white.
void draw_text(qv::gfx::Font* font, const char* text, int x, int y);
// The same anchored at the rectangle's top-left (no clipping, no wrapping).
void draw_text_in_rect(qv::gfx::Font* font, const char* text, int left, int top, int right, int bottom);
// Shadow and text colours given as floats.
void draw_text_in_rect_rgba(qv::gfx::Font* font, const char* text, int left, int top, int right, int bottom,
                            float shadow_r, float shadow_g, float shadow_b, float shadow_a, float text_r, float text_g,
                            float text_b, float text_a);
void draw_text_rgba(qv::gfx::Font* font, const char* text, int x, int y, float shadow_r, float shadow_g,
                    float shadow_b, float shadow_a, float text_r, float text_g, float text_b, float text_a);
// As draw_text_rgba with the shadow at (x + 3, y + 3).
void draw_text_rgba_wide_shadow(qv::gfx::Font* font, const char* text, int x, int y, float shadow_r, float shadow_g,
                                float shadow_b, float shadow_a, float text_r, float text_g, float text_b, float text_a);

// Widths in pixels. Small (12-pixel font): 13 a double-byte, 7 a single-byte
// character. Large (16-pixel font): 17 and 9. For font height h: h + 1 and h / 2 + 1.
int text_width_small(const char* text);
int text_width_large(const char* text);
int text_width_for_font(const char* text, int height);
// How much of the text fits below max_width at the small widths: returns the width
// of that part and sets bytes to its length (never inside a double-byte character).
int text_fit_bytes(const char* text, int& bytes, int max_width);
// The same at the widths of the font of the given height.
int text_fit_bytes_for_font(const char* text, int& bytes, int max_width, int height);
// The text whole when it is narrower than max_width at the font's widths, else as much
// of it as fits followed by "..", the whole below max_width (never cut inside a
// double-byte character).
std::string text_cut_to_width(const std::string& text, int max_width, int height);
// The text's lines: broken at its line breaks and wherever a line would reach
// max_width at the font's widths (never inside a double-byte character); at most
// max_lines lines, what follows them left out.
std::vector<std::string> text_wrap_lines(const std::string& text, int max_width, int height, size_t max_lines);
