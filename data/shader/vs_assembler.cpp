// The assembler: one statement per line, checked as it is read. The checks follow
// the version 1.1 rules: the version line first, declarations before the first
// instruction, every input read declared, temporaries read only where written,
// one constant and one input register per instruction, a0 written only by
// "mov a0.x" and read only as a constant index after such a write, at most
// MAX_SLOTS instruction slots, and oPos written in full.
#include "data/shader/vs_local.h"

#include "data/number_parse.h"

#include <algorithm>
#include <iterator>

namespace qv::vs {

namespace {

// The largest n accepted in c[a0.x + n]. The limit is inclusive, so n may itself be the number of
// the last constant register.
constexpr int CONSTANT_OFFSET_LIMIT = CONSTANT_COUNT - 1;

// A matrix macro stands for rows instructions of row_op, one dot product per matrix row. m4x3 is
// three dp4, m3x2 is two dp3.
struct Macro {
    const char* name;
    Op row_op;
    uint8_t rows;
};

// Names here and in USAGES are lower case because run lowers each line before it is compared; an
// entry with a capital letter would not match.
constexpr Macro MACROS[] = {
    {"m4x4", Op::dp4, 4}, {"m4x3", Op::dp4, 3}, {"m3x4", Op::dp3, 4}, {"m3x3", Op::dp3, 3}, {"m3x2", Op::dp3, 2},
};

struct Usage_name {
    const char* name;
    Usage usage;
};

constexpr Usage_name USAGES[] = {
    {"position", Usage::position},     {"normal", Usage::normal},   {"color", Usage::color},
    {"texcoord", Usage::texcoord},     {"blendweight", Usage::blendweight},
    {"blendindices", Usage::blendindices}, {"psize", Usage::psize}, {"tangent", Usage::tangent},
    {"binormal", Usage::binormal},     {"fog", Usage::fog},         {"depth", Usage::depth},
    {"sample", Usage::sample},
};

// A register operand as written, before the checks of its use.
struct Operand {
    Reg reg = Reg::temp;
    // The register number, or for c[a0.x + n] the offset n alone. It stays 0 for registers without
    // a number, such as oPos.
    int index = 0;
    bool relative = false;
    bool negate = false;
    // Kept apart from suffix so that "r0" (no suffix, all components) differs from "r0." (an empty
    // suffix, which write_mask and source both refuse).
    bool has_suffix = false;
    std::string_view suffix;   // letters after '.'
};

// '\r' counts as space so that lines ending in "\r\n" read the same as those ending in "\n". '\n'
// is not listed because run has already split the text on it.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A piece of the text fit to quote in a message: printable ASCII only, short.
std::string quote(std::string_view s) {
    std::string out = "'";
    for (size_t i = 0; i < s.size() && i < 32; ++i) {
        const char c = s[i];
        // The range test turns bytes from 0x80 up into '?' whether char is signed (they are
        // negative, below 0x20) or unsigned (they are above 0x7E).
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    if (s.size() > 32) out += "...";
    return out + "'";
}

// Component number of a mask or swizzle letter, -1 when it is none; set tells which
// letter set it came from (0 xyzw, 1 rgba), so that the two are not mixed.
int component(char c, int& set) {
    // The position in the string is the component number, so 'z' and 'b' both give 2. set is
    // written only on a match; callers compare it with the set of the earlier letters.
    static constexpr char XYZW[] = "xyzw";
    static constexpr char RGBA[] = "rgba";
    for (int k = 0; k < 4; ++k) {
        if (c == XYZW[k]) {
            set = 0;
            return k;
        }
        if (c == RGBA[k]) {
            set = 1;
            return k;
        }
    }
    return -1;
}

// Reads decimal digits (three at most: every register number fits).
bool read_number(std::string_view& s, int& value) {
    size_t n = 0;
    value = 0;
    while (n < s.size() && is_digit(s[n])) {
        // A fourth digit fails at once, leading zeros included: "007" is read as 7, "0007" is
        // refused. This also keeps value below 1000, so it cannot overflow.
        if (n == 3) return false;
        value = value * 10 + (s[n] - '0');
        ++n;
    }
    if (n == 0) return false;
    s.remove_prefix(n);
    return true;
}

// Works in a single pass. Each statement is judged against the state left by the lines above it
// and then updates that state, so every rule of the form "before" or "already" follows from text
// order. One object serves one text, since nothing resets its fields.
class Assembler {
public:
    Assembler(Vs_program& program, std::string& error) : program_(program), error_(error) {}

    bool run(std::string_view text);

private:
    // Returns false so that a caller can write "return fail(...)". The first failure ends the
    // whole run, and line_ must still be the line to blame when this is called.
    bool fail(const std::string& message) {
        error_ = "(line " + std::to_string(line_) + "): " + message;
        return false;
    }

    bool statement(std::string_view mnemonic, const std::vector<std::string_view>& operands);
    bool declaration(std::string_view usage_text, const std::vector<std::string_view>& operands);
    bool definition(const std::vector<std::string_view>& operands);
    bool instruction(Op op, const std::vector<std::string_view>& operands);
    bool macro(const Macro& m, const std::vector<std::string_view>& operands);

    bool parse_operand(std::string_view text, bool source, Operand& out);
    bool parse_relative(std::string_view inside, int& offset);
    bool write_mask(const Operand& o, std::string_view text, uint8_t& mask);
    bool destination(std::string_view text, Vs_dst& dst);
    bool source(std::string_view text, Vs_src& src);
    bool check_instruction(const Vs_instruction& ins);
    bool add_slots(int slots);

    Vs_program& program_;
    std::string& error_;
    int line_ = 1;
    bool have_version_ = false;
    // Set by nop, by each instruction and by each macro. From then on dcl_ and def lines are
    // refused.
    bool have_instruction_ = false;
    bool a0_written_ = false;
    bool input_declared_[INPUT_COUNT] = {};
    // One mask per temporary, bit 0 for x to bit 3 for w. Bits are only added, so a component once
    // written stays readable to the end of the program.
    uint8_t temp_written_[TEMP_COUNT] = {};   // mask of components written so far
    // Same bit layout as temp_written_. oPos may be filled by several instructions; run asks for
    // 0xF only after the last line.
    uint8_t pos_written_ = 0;
};

bool Assembler::run(std::string_view text) {
    if (text.size() > MAX_TEXT)
        return fail("the text is " + std::to_string(text.size()) + " bytes long, more than " +
                    std::to_string(MAX_TEXT));
    size_t start = 0;
    int last_statement_line = 1;
    // The test is <= so that an empty text, or the empty piece after a final '\n', still passes
    // through once and leaves by the break below.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const size_t semicolon = line.find(';');
        const size_t slashes = line.find("//");
        // Either search may give npos, the largest size_t, so min picks the earlier comment sign.
        // With neither present, substr takes the whole line.
        line = line.substr(0, std::min(semicolon, slashes));
        line = trim(line);
        if (!line.empty()) {
            // Mnemonics and register names are read in any case.
            std::string lower(line);
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            // rest, mnemonic and the operands are views into lower and die with it at the end of
            // this pass. What goes into the program is numbers and enum values, and messages copy
            // their text, so no view outlives the line.
            std::string_view rest = lower;
            size_t n = 0;
            while (n < rest.size() && !is_space(rest[n])) ++n;
            const std::string_view mnemonic = rest.substr(0, n);
            rest = trim(rest.substr(n));
            std::vector<std::string_view> operands;
            // Each turn takes one operand up to the next comma. "r0,,r1" fails on the empty piece
            // in the middle. "r0," needs the test at the end of the loop, because the empty rest
            // would otherwise end the loop as if the comma were not there.
            while (!rest.empty()) {
                const size_t comma = rest.find(',');
                const std::string_view op = trim(rest.substr(0, comma));
                if (op.empty()) return fail("an operand is missing");
                operands.push_back(op);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
                if (trim(rest).empty()) return fail("an operand is missing after the last comma");
            }
            if (!statement(mnemonic, operands)) return false;
            last_statement_line = line_;
        }
        // Leaves before line_ is raised, so line_ stays on the last line of the text.
        if (end == text.size()) break;
        start = end + 1;
        ++line_;
    }
    if (!have_version_) {
        line_ = 1;
        return fail("the text holds no version line vs.1.1");
    }
    if (pos_written_ != 0xF) {
        // Blames the last line that held a statement rather than trailing blank or comment lines.
        line_ = last_statement_line;
        return fail("oPos is not written in full (x, y, z and w)");
    }
    return true;
}

bool Assembler::statement(std::string_view mnemonic, const std::vector<std::string_view>& operands) {
    const bool version = mnemonic == "vs.1.1" || mnemonic == "vs_1_1";
    if (!have_version_) {
        if (!version) return fail("the text must begin with the version line vs.1.1, not " + quote(mnemonic));
        if (!operands.empty()) return fail("the version line takes no operands");
        have_version_ = true;
        return true;
    }
    if (version) return fail("a second version line");
    if (mnemonic.starts_with("dcl_")) return declaration(mnemonic.substr(4), operands);
    if (mnemonic == "def") return definition(operands);
    if (mnemonic == "nop") {
        if (!operands.empty()) return fail("nop takes no operands");
        // nop only closes the declarations and uses a slot; nothing is added to program_.code for
        // it.
        have_instruction_ = true;
        return add_slots(1);
    }
    for (const Macro& m : MACROS)
        if (mnemonic == m.name) return macro(m, operands);
    // The position in OP_INFO is cast straight to Op, so the table must stay in the order of the
    // enum. A row out of place would assemble a mnemonic as a different operation.
    for (size_t i = 0; i < std::size(OP_INFO); ++i)
        if (mnemonic == OP_INFO[i].name) return instruction(static_cast<Op>(i), operands);
    return fail("unknown instruction " + quote(mnemonic));
}

bool Assembler::declaration(std::string_view usage_text, const std::vector<std::string_view>& operands) {
    if (have_instruction_) return fail("declarations must come before the first instruction");
    // Splits off the digits at the end: "texcoord12" becomes the name "texcoord" and the index 12.
    // Without digits the index is 0, so "color" and "color0" are the same usage and count as
    // declared twice.
    size_t digits = usage_text.size();
    while (digits > 0 && is_digit(usage_text[digits - 1])) --digits;
    const std::string_view name = usage_text.substr(0, digits);
    std::string_view number = usage_text.substr(digits);
    const Usage_name* usage = nullptr;
    for (const Usage_name& u : USAGES)
        if (name == u.name) usage = &u;
    if (!usage) return fail("unknown declaration usage " + quote(usage_text));
    int usage_index = 0;
    if (!number.empty() && (!read_number(number, usage_index) || usage_index > 15))
        return fail("the usage index of " + quote(usage_text) + " is out of range 0 to 15");
    if (operands.size() != 1) return fail("a declaration names one input register");
    Operand o;
    if (!parse_operand(operands[0], false, o)) return false;
    if (o.reg != Reg::input) return fail("only input registers v0 to v15 are declared");
    uint8_t mask = 0;
    // The mask is checked for its form only; the stored input does not carry it.
    if (!write_mask(o, operands[0], mask)) return false;
    if (input_declared_[o.index]) return fail("v" + std::to_string(o.index) + " is declared twice");
    for (const Vs_input& in : program_.inputs)
        if (in.usage == usage->usage && in.usage_index == usage_index)
            return fail("usage " + quote(usage_text) + " is declared twice");
    input_declared_[o.index] = true;
    program_.inputs.push_back({static_cast<uint8_t>(o.index), usage->usage, static_cast<uint8_t>(usage_index)});
    return true;
}

bool Assembler::definition(const std::vector<std::string_view>& operands) {
    if (have_instruction_) return fail("definitions must come before the first instruction");
    if (operands.size() != 5) return fail("def takes a constant register and four numbers");
    Operand o;
    if (!parse_operand(operands[0], false, o)) return false;
    // Relative and suffix are refused separately because parse_operand accepts both on a constant
    // register.
    if (o.reg != Reg::constant || o.relative || o.has_suffix)
        return fail("def defines a plain constant register c0 to c255, not " + quote(operands[0]));
    Vs_def d;
    d.index = static_cast<uint16_t>(o.index);
    for (int k = 0; k < 4; ++k) {
        const std::string_view t = operands[static_cast<size_t>(k) + 1];
        size_t used = 0;
        // The number must use up the whole operand, so "1.0x" is refused although it starts with a
        // valid number.
        if (!scan_float(t, d.value[k], used) || used != t.size()) return fail("bad number " + quote(t));
    }
    for (Vs_def& old : program_.defs)
        if (old.index == d.index) {
            // Replaced in place, which keeps at most one entry per constant index in
            // program_.defs.
            old = d;  // the last definition wins
            return true;
        }
    program_.defs.push_back(d);
    return true;
}

// c[a0.x], c[a0.x + n] or c[n + a0.x], spaces allowed anywhere.
bool Assembler::parse_relative(std::string_view inside, int& offset) {
    std::string compact;
    for (char c : inside)
        if (!is_space(c)) compact += c;
    std::string_view s = compact;
    // Stays 0 for plain "a0.x". For "5 + a0.x" the spaces go first, read_number takes the 5, and
    // what is left must be exactly "+a0.x".
    offset = 0;
    const std::string_view a0 = "a0.x";
    bool ok = false;
    if (s == a0) {
        ok = true;
    } else if (s.starts_with(a0) && s.size() > a0.size() && s[a0.size()] == '+') {
        s.remove_prefix(a0.size() + 1);
        ok = read_number(s, offset) && s.empty();
    } else if (!s.empty() && is_digit(s[0])) {
        ok = read_number(s, offset) && s.size() == a0.size() + 1 && s[0] == '+' && s.substr(1) == a0;
    }
    if (!ok) return fail("a relative constant is written c[a0.x + n], not " + quote(inside));
    if (offset > CONSTANT_OFFSET_LIMIT) return fail("the constant offset " + std::to_string(offset) + " is out of range");
    // Sources are parsed before check_instruction records the write, so a first "mov a0.x,
    // c[a0.x]" fails here: it would read a0 before its own result exists.
    if (!a0_written_) return fail("a0.x is read before mov a0.x sets it");
    return true;
}

// Takes the text from the left: sign, register name, number or [..] index, suffix. Only the form
// and the register range are judged here; whether the register may be read or written is left to
// the callers. out must come in freshly made, as fields for absent parts are not reset.
bool Assembler::parse_operand(std::string_view text, bool source, Operand& out) {
    std::string_view s = text;
    if (!s.empty() && s[0] == '-') {
        if (!source) return fail("a destination cannot be negated");
        out.negate = true;
        s = trim(s.substr(1));
    }
    struct Named {
        const char* name;
        Reg reg;
        bool numbered;
        int count;
    };
    // No name is the start of another, so the first match is the only one. A new name that is a
    // prefix of a longer one would have to stand after it.
    static constexpr Named NAMES[] = {
        {"opos", Reg::pos, false, 1},  {"ofog", Reg::fog, false, 1},      {"opts", Reg::pts, false, 1},
        {"od", Reg::color, true, 2},   {"ot", Reg::texcoord, true, TEXCOORD_COUNT}, {"a0", Reg::address, false, 1},
        {"r", Reg::temp, true, TEMP_COUNT}, {"v", Reg::input, true, INPUT_COUNT}, {"c", Reg::constant, true, CONSTANT_COUNT},
    };
    const Named* named = nullptr;
    for (const Named& n : NAMES)
        if (s.starts_with(n.name)) {
            named = &n;
            break;
        }
    if (!named) return fail("unknown register " + quote(text));
    s.remove_prefix(std::char_traits<char>::length(named->name));
    out.reg = named->reg;
    if (named->reg == Reg::constant && !s.empty() && s[0] == '[') {
        const size_t close = s.find(']');
        if (close == std::string_view::npos) return fail("missing ']' in " + quote(text));
        if (!parse_relative(s.substr(1, close - 1), out.index)) return false;
        out.relative = true;
        s.remove_prefix(close + 1);
    } else if (named->numbered) {
        // The count is exclusive. The relative form skips this test because parse_relative has its
        // own limit on the offset.
        if (!read_number(s, out.index) || out.index >= named->count)
            return fail("register " + quote(text) + " is out of range");
    }
    if (!s.empty() && s[0] == '.') {
        out.has_suffix = true;
        out.suffix = s.substr(1);
        s = {};
    }
    // Catches anything between the register and its suffix, such as the 1 in "oPos1" or the space
    // in "r0 .x".
    if (!s.empty()) return fail("unknown register " + quote(text));
    return true;
}

// Components in order, all of xyzw or all of rgba; none given: all four.
bool Assembler::write_mask(const Operand& o, std::string_view text, uint8_t& mask) {
    mask = 0xF;
    if (!o.has_suffix) return true;
    mask = 0;
    int last = -1;
    int first_set = -1;
    for (char c : o.suffix) {
        int set = 0;
        const int k = component(c, set);
        if (k < 0 || k <= last || (first_set >= 0 && set != first_set)) return fail("bad write mask in " + quote(text));
        first_set = set;
        last = k;
        mask = static_cast<uint8_t>(mask | 1 << k);
    }
    if (mask == 0) return fail("bad write mask in " + quote(text));
    return true;
}

bool Assembler::destination(std::string_view text, Vs_dst& dst) {
    Operand o;
    if (!parse_operand(text, false, o)) return false;
    if (o.reg == Reg::input || o.reg == Reg::constant)
        return fail("cannot write to the read-only register " + quote(text));
    dst.reg = o.reg;
    dst.index = static_cast<int16_t>(o.index);
    if (!write_mask(o, text, dst.mask)) return false;
    // With no suffix write_mask gives 0xF, so both spellings are stored as 0x1 and later code sees
    // a single form.
    if (o.reg == Reg::fog || o.reg == Reg::pts) {
        // Scalar outputs: written whole or as .x.
        if (dst.mask != 0xF && dst.mask != 0x1) return fail(quote(text) + " is a scalar register: write it whole or as .x");
        dst.mask = 0x1;
    }
    return true;
}

bool Assembler::source(std::string_view text, Vs_src& src) {
    Operand o;
    if (!parse_operand(text, true, o)) return false;
    switch (o.reg) {
    case Reg::address: return fail("a0 is read only as a constant index c[a0.x + n]");
    case Reg::pos:
    case Reg::color:
    case Reg::texcoord:
    case Reg::fog:
    case Reg::pts: return fail("the output register " + quote(text) + " cannot be read");
    case Reg::input:
        if (!input_declared_[o.index]) return fail("v" + std::to_string(o.index) + " is read but not declared");
        break;
    default: break;
    }
    src.reg = o.reg;
    src.index = static_cast<int16_t>(o.index);
    src.relative = o.relative;
    src.negate = o.negate;
    if (o.has_suffix) {
        // Unlike a write mask, a swizzle may repeat letters and list them in any order. ".xy"
        // becomes 0, 1, 1, 1 and ".w" becomes 3, 3, 3, 3.
        if (o.suffix.empty() || o.suffix.size() > 4) return fail("bad swizzle in " + quote(text));
        int first_set = -1;
        for (size_t k = 0; k < 4; ++k) {
            // Fewer than four letters: the last one repeats.
            const char c = o.suffix[std::min(k, o.suffix.size() - 1)];
            int set = 0;
            const int comp = component(c, set);
            if (comp < 0 || (first_set >= 0 && set != first_set)) return fail("bad swizzle in " + quote(text));
            first_set = set;
            src.swizzle[k] = static_cast<uint8_t>(comp);
        }
    }
    return true;
}

bool Assembler::add_slots(int slots) {
    // Added before the test, so after a failure the total is over the limit. That does no harm
    // because assemble then clears the program.
    program_.slots += slots;
    if (program_.slots > MAX_SLOTS)
        return fail("the program takes more than " + std::to_string(MAX_SLOTS) + " instruction slots");
    return true;
}

// The checks of a finished instruction that involve several operands, then the
// bookkeeping of what it writes.
bool Assembler::check_instruction(const Vs_instruction& ins) {
    // Register components each source reads.
    for (int i = 0; i < ins.src_count; ++i) {
        const Vs_src& s = ins.src[i];
        if (s.reg != Reg::temp) continue;
        uint8_t read = 0;
        // k is the position the operation reads and the swizzle turns it into the register's
        // component. For "mov r1.x, r0.wzyx" only position 0 is used, so only r0.w must have been
        // written.
        auto use = [&](int k) { read = static_cast<uint8_t>(read | 1 << s.swizzle[k]); };
        switch (ins.op) {
        case Op::dp3: use(0), use(1), use(2); break;
        case Op::dp4: for (int k = 0; k < 4; ++k) use(k); break;
        case Op::lit: use(0), use(1), use(3); break;
        case Op::dst:
            if (i == 0) use(1), use(2);
            else use(1), use(3);
            break;
        default:
            if (is_scalar(ins.op)) {
                // Scalar operations read the last position. With ".x" the repeated letter makes
                // that x; with the unswizzled order it is w.
                use(3);
            } else {
                for (int k = 0; k < 4; ++k)
                    if (ins.dst.mask & 1 << k) use(k);
            }
        }
        // Example: r0 has x and y written (3) and x, y, z are read (7). Then 7 & ~3 leaves 4, and
        // the message names r0.z.
        const uint8_t missing = static_cast<uint8_t>(read & ~temp_written_[s.index]);
        if (missing) {
            std::string comps;
            for (int k = 0; k < 4; ++k)
                if (missing & 1 << k) comps += "xyzw"[k];
            return fail("r" + std::to_string(s.index) + "." + comps + " is read before it is written");
        }
    }
    // One constant register and one input register at most.
    for (Reg reg : {Reg::constant, Reg::input}) {
        const Vs_src* first = nullptr;
        for (int i = 0; i < ins.src_count; ++i) {
            const Vs_src& s = ins.src[i];
            if (s.reg != reg) continue;
            if (!first) {
                first = &s;
            } else if (s.index != first->index || s.relative != first->relative) {
                return fail(reg == Reg::constant ? "an instruction reads at most one constant register"
                                                 : "an instruction reads at most one input register");
            }
        }
    }
    // Recorded after the source checks, so a first "add r0, r0, r1" cannot make its own read of r0
    // valid.
    if (ins.dst.reg == Reg::temp) temp_written_[ins.dst.index] |= ins.dst.mask;
    if (ins.dst.reg == Reg::pos) pos_written_ |= ins.dst.mask;
    if (ins.dst.reg == Reg::address) a0_written_ = true;
    program_.code.push_back(ins);
    return true;
}

bool Assembler::instruction(Op op, const std::vector<std::string_view>& operands) {
    // Set before the operands are checked, which makes no difference on failure, since the run
    // then stops.
    have_instruction_ = true;
    const Op_info& info = op_info(op);
    if (operands.size() != static_cast<size_t>(info.sources) + 1)
        return fail(std::string(info.name) + " takes " + std::to_string(info.sources + 1) + " operands, not " +
                    std::to_string(operands.size()));
    Vs_instruction ins;
    ins.op = op;
    // The line is held in 16 bits; lines beyond 65535 are all stored as 65535.
    ins.line = static_cast<uint16_t>(std::min(line_, 0xFFFF));
    ins.src_count = info.sources;
    if (!destination(operands[0], ins.dst)) return false;
    for (int i = 0; i < info.sources; ++i)
        if (!source(operands[static_cast<size_t>(i) + 1], ins.src[i])) return false;
    // The mask must be exactly x. "mov a0, c0" has the full mask and is refused too.
    if (ins.dst.reg == Reg::address && (op != Op::mov || ins.dst.mask != 0x1))
        return fail("a0 is written only by mov a0.x");
    if (op == Op::frc && ins.dst.mask != 0x2 && ins.dst.mask != 0x3) return fail("frc writes .y or .xy only");
    // The slot test comes first, so an instruction that is over the limit is not added to the
    // code.
    return add_slots(info.slots) && check_instruction(ins);
}

// Expands into one dot product per row. "m4x3 r0, v0, c4" becomes dp4 r0.x, v0, c4, then dp4 r0.y,
// v0, c5, then dp4 r0.z, v0, c6. Each row goes through check_instruction like a written
// instruction, so the rules on unwritten temporaries and on one constant per instruction hold here
// too.
bool Assembler::macro(const Macro& m, const std::vector<std::string_view>& operands) {
    have_instruction_ = true;
    if (operands.size() != 3) return fail(std::string(m.name) + " takes 3 operands, not " + std::to_string(operands.size()));
    Vs_dst dst;
    Vs_src vector, matrix;
    if (!destination(operands[0], dst) || !source(operands[1], vector) || !source(operands[2], matrix)) return false;
    // The low rows bits: 3 rows give (1 << 3) - 1 = 7, which is xyz.
    const uint8_t full = static_cast<uint8_t>((1 << m.rows) - 1);
    // Looks at the text because dst.mask cannot tell "r0" from "r0.xyzw". For m4x3 the first is
    // accepted and writes xyz, the second is refused.
    const bool had_mask = operands[0].find('.') != std::string_view::npos;
    if (dst.reg == Reg::address || dst.reg == Reg::fog || dst.reg == Reg::pts)
        return fail(std::string(m.name) + " cannot write " + quote(operands[0]));
    if (had_mask && dst.mask != full) return fail(std::string(m.name) + " writes exactly " + std::string("xyzw").substr(0, m.rows));
    if (matrix.reg != Reg::constant && matrix.reg != Reg::temp)
        return fail("the matrix of " + std::string(m.name) + " is a constant or temporary register");
    const bool swizzled = matrix.swizzle[0] != 0 || matrix.swizzle[1] != 1 || matrix.swizzle[2] != 2 || matrix.swizzle[3] != 3;
    if (matrix.negate || swizzled)
        return fail("the matrix of " + std::string(m.name) + " takes no swizzle or negation");
    const int limit = matrix.reg == Reg::temp ? TEMP_COUNT : CONSTANT_COUNT;
    // The last row uses index + rows - 1, so a sum equal to the limit still fits. For a relative
    // matrix this bounds the offset only, not the sum with a0.
    if (matrix.index + m.rows > limit)
        return fail("the matrix rows of " + quote(operands[2]) + " run past the last register");
    // The rows run one after another, so row 0 would change a component that later rows still
    // read. Example: "m4x4 r2, v0, r0" reads r0 to r3 and is refused because r2 lies among them.
    if (dst.reg == Reg::temp && ((vector.reg == Reg::temp && vector.index == dst.index) ||
                                 (matrix.reg == Reg::temp && dst.index >= matrix.index && dst.index < matrix.index + m.rows)))
        return fail(std::string(m.name) + " cannot write one of its own sources");
    // All rows are charged together, before the first one is added to the code.
    if (!add_slots(m.rows)) return false;
    for (int row = 0; row < m.rows; ++row) {
        Vs_instruction ins;
        ins.op = m.row_op;
        ins.line = static_cast<uint16_t>(std::min(line_, 0xFFFF));
        ins.src_count = 2;
        ins.dst = dst;
        // Row number and written component go together: row 0 writes x, row 1 y, and so on.
        ins.dst.mask = static_cast<uint8_t>(1 << row);
        ins.src[0] = vector;
        ins.src[1] = matrix;
        ins.src[1].index = static_cast<int16_t>(matrix.index + row);
        if (!check_instruction(ins)) return false;
    }
    return true;
}

} // namespace

// program is cleared at the start and again on failure, so the caller gets either the complete
// program or an empty one, never the part assembled before an error. error is empty on success and
// otherwise holds the one message with its line number.
bool assemble(std::string_view text, Vs_program& program, std::string& error) {
    program = Vs_program{};
    error.clear();
    Assembler a(program, error);
    if (a.run(text)) return true;
    program = Vs_program{};
    return false;
}

} // namespace qv::vs
