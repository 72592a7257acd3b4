#pragma once
// An owned first-in first-out list of record copies, allocated one node per record
// from the general heap. The records that travel on the wire or into files keep their
// 4-byte link slots at 0; the links live in the node instead, so a record copied out
// of a queue is the same bytes whatever the host's pointer size.
#include <cstdint>
#include <new>

template <class T>
struct Record_node {
    T record;
    Record_node* older = nullptr;
    Record_node* newer = nullptr;
};

template <class T>
struct Record_queue {
    int32_t count = 0;
    Record_node<T>* first = nullptr;   // oldest
    Record_node<T>* last = nullptr;    // newest
    Record_node<T>* cursor = nullptr;  // node last visited by an iteration

    Record_queue() = default;
    Record_queue(const Record_queue&) = delete;
    Record_queue& operator=(const Record_queue&) = delete;
    ~Record_queue() { clear(); }

    // Append a copy as the newest record. False when memory runs out (nothing queued).
    bool push(const T& record) {
        auto* node = new (std::nothrow) Record_node<T>{record, last, nullptr};
        if (!node) return false;
        if (last) last->newer = node;
        else first = node;
        last = node;
        ++count;
        return true;
    }

    // Put a copy before the oldest record. False when memory runs out (nothing queued).
    bool push_front(const T& record) {
        auto* node = new (std::nothrow) Record_node<T>{record, nullptr, first};
        if (!node) return false;
        if (first) first->older = node;
        else last = node;
        first = node;
        ++count;
        return true;
    }

    // Free every record for which drop(record) is true, keeping the order of the rest.
    template <class F>
    void remove_if(F&& drop) {
        for (Record_node<T>* node = first; node;) {
            Record_node<T>* next = node->newer;
            if (drop(node->record)) {
                (node->older ? node->older->newer : first) = next;
                (next ? next->older : last) = node->older;
                if (cursor == node) cursor = nullptr;
                delete node;
                --count;
            }
            node = next;
        }
    }

    // Copy the oldest record to out and free it. False (out untouched) when empty.
    bool pop(T& out) {
        Record_node<T>* node = first;
        if (!node) return false;
        out = node->record;
        first = node->newer;
        if (first) first->older = nullptr;
        else last = nullptr;
        if (cursor == node) cursor = nullptr;
        delete node;
        --count;
        return true;
    }

    // Free every record; count 0, first, last and cursor null.
    void clear() {
        for (Record_node<T>* node = first; node;) {
            Record_node<T>* next = node->newer;
            delete node;
            node = next;
        }
        count = 0;
        first = last = cursor = nullptr;
    }

    // Visit every record from the oldest.
    template <class F>
    void for_each(F&& visit) const {
        for (const Record_node<T>* node = first; node; node = node->newer) visit(node->record);
    }
    template <class F>
    void for_each(F&& visit) {
        for (Record_node<T>* node = first; node; node = node->newer) visit(node->record);
    }
};
