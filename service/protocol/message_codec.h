#pragma once
// The walkers over a message's field declaration, and message<>, which gives every message class
// its encode, decode, encoded length, release and dump from that one declaration.

#include "service/protocol/SIPCCMessage.h"
#include "service/protocol/message_fields.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

namespace quorvex::wire {

template <class Enc, class = void>
struct owns_buffer : std::false_type {};
template <class Enc>
struct owns_buffer<Enc, std::void_t<decltype(Enc::owns_buffer)>> : std::bool_constant<Enc::owns_buffer> {};

// Visitors in the encode direction see every field: the optional tail only shortens decoding.
struct writing_visitor {
    bool more() const { return true; }
    bool remains(size_t) const { return true; }
};

class encoder : public writing_visitor {
public:
    explicit encoder(writer& w) : w_(w) {}
    template <class Enc>
    void operator()(const field<Enc>& f) { Enc::write(w_, *f.value); }
    template <class Rec>
    void operator()(const record_field<Rec>& f) { f.value->fields(*this); }
    template <class Count, class Rec>
    void operator()(const list_field<Count, Rec>& f)
    {
        Count::write(w_, static_cast<int32_t>(f.value->size()));
        for (Rec& r : *f.value) r.fields(*this);
    }

private:
    writer& w_;
};

class sizer : public writing_visitor {
public:
    template <class Enc>
    void operator()(const field<Enc>& f) { total += Enc::size(*f.value); }
    template <class Rec>
    void operator()(const record_field<Rec>& f) { f.value->fields(*this); }
    template <class Count, class Rec>
    void operator()(const list_field<Count, Rec>& f)
    {
        total += Count::size(0);
        for (Rec& r : *f.value) r.fields(*this);
    }
    size_t total = 0;
};

class decoder {
public:
    explicit decoder(reader& r) : r_(r) {}
    // Optional tail: bytes remain (and nothing has failed).
    bool more() const { return r_.ok() && r_.remaining() > 0; }
    // A group read only when at least n bytes remain.
    bool remains(size_t n) const { return r_.ok() && r_.remaining() >= n; }

    // A failed read leaves the field as it was. Numbers and texts are stored only by a read that
    // succeeds, so they are read in place; other values through a copy.
    template <class Enc>
    void operator()(const field<Enc>& f)
    {
        using value_type = typename Enc::value_type;
        if (!r_.ok()) return;
        if constexpr (std::is_arithmetic_v<value_type> || std::is_same_v<value_type, std::string>) {
            Enc::read(r_, *f.value);
        } else {
            value_type v{};
            if (Enc::read(r_, v)) *f.value = std::move(v);
        }
    }
    template <class Rec>
    void operator()(const record_field<Rec>& f)
    {
        Rec v{};
        v.fields(*this);
        if (r_.ok()) *f.value = std::move(v);
    }
    template <class Count, class Rec>
    void operator()(const list_field<Count, Rec>& f)
    {
        int32_t count = 0;
        if (!r_.ok() || !Count::read(r_, count)) return;
        std::vector<Rec> entries;
        for (int32_t i = 0; i < count && r_.ok(); ++i) {
            if (r_.remaining() < f.min_entry_bytes) {
                if (!f.ends_with_bytes) r_.fail();
                break;
            }
            Rec entry{};
            entry.fields(*this);
            if (r_.ok()) entries.push_back(std::move(entry));
        }
        if (r_.ok()) *f.value = std::move(entries);
    }

private:
    reader& r_;
};

class releaser : public writing_visitor {
public:
    template <class Enc>
    void operator()(const field<Enc>& f)
    {
        if constexpr (owns_buffer<Enc>::value) *f.value = typename Enc::value_type{};
    }
    template <class Rec>
    void operator()(const record_field<Rec>& f) { f.value->fields(*this); }
    template <class Count, class Rec>
    void operator()(const list_field<Count, Rec>&) {}
};

// Collects the dumped fields; format() lays them out as the message's text.
class dumper : public writing_visitor {
public:
    struct line {
        int order;
        const char* name;
        const char* label;
        std::string value;
    };

    template <class Enc>
    void operator()(const field<Enc>& f)
    {
        add(f.dump, f.name, [&] { return f.print ? f.print(*f.value) : Enc::print(*f.value); });
    }
    template <class Rec>
    void operator()(const record_field<Rec>& f)
    {
        if (!f.dump.shown) return;
        f.value->fields(*this);
    }
    template <class Count, class Rec>
    void operator()(const list_field<Count, Rec>& f)
    {
        add(f.dump, f.name, [&] { return f.print(*f.value); });
    }

    // The header, then one line per field; label_column is where '=' stands (0: after the longest name).
    std::string format(const char* header, int label_column, bool newline_at_end) const;

private:
    template <class Print>
    void add(const dump_options& d, const char* name, Print print)
    {
        const int order = d.rank >= 0 ? d.rank : kWireOrderBase + next_;
        ++next_;
        if (d.shown && !d.secret) lines_.push_back({order, name, d.label, print()});
    }

    static constexpr int kWireOrderBase = 1000;
    int next_ = 0;
    std::vector<line> lines_;
};

// Message-level dump settings; a message class shadows the ones it changes.
struct dump_defaults {
    static constexpr bool dumped = true;
    static constexpr bool dump_newline_at_end = false;
    static constexpr int dump_label_column = 0;
};

template <class Derived, class Base = SIPCCMessage>
class message : public Base, public dump_defaults {
public:
    int32_t Encode(std::unique_ptr<char[]>& out) const override
    {
        const int32_t n = EncodedLength();
        out.reset(new char[static_cast<size_t>(n)]);
        writer w(out.get(), static_cast<size_t>(n));
        put_le(w, static_cast<uint32_t>(this->msgClass));
        put_le(w, static_cast<uint32_t>(this->msgType));
        encoder e(w);
        self().fields(e);
        return n;
    }

    bool Decode(const char* data, int32_t length, int32_t = 0, int32_t = 0) override
    {
        reader r(data, length > 0 ? static_cast<size_t>(length) : 0);
        int32_t cls = 0, type = 0;
        if (!int32_le::read(r, cls) || !int32_le::read(r, type)) return false;
        this->msgClass = cls;
        this->msgType = type;
        decoder d(r);
        self().fields(d);
        return r.ok();
    }

    int32_t EncodedLength() const override
    {
        sizer s;
        self().fields(s);
        return static_cast<int32_t>(kHeadSize + s.total);
    }

    void ReleaseBuffers() override
    {
        releaser rel;
        self().fields(rel);
    }

    std::string Dump() const override
    {
        if (!Derived::dumped) return std::string();
        dumper d;
        self().fields(d);
        return d.format(Derived::dump_name, Derived::dump_label_column, Derived::dump_newline_at_end);
    }

protected:
    message(int32_t msg_class, int32_t msg_type) : Base(msg_class, msg_type) {}

private:
    static constexpr size_t kHeadSize = 8;  // message class and type
    Derived& self() const { return const_cast<Derived&>(static_cast<const Derived&>(*this)); }
};

}  // namespace quorvex::wire
