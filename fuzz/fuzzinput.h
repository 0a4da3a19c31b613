#pragma once

// Reads a fuzz input front to back. Past the end every read gives zeros and `exhausted()` turns true,
// so a target can take what it needs without checking lengths at every step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

class input {
public:
    input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    size_t remaining() const { return m_size - m_pos; }
    bool exhausted() const { return m_pos >= m_size; }

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint32_t u32()
    {
        uint32_t v = 0;
        take(&v, sizeof(v));
        return v;
    }
    // Copies up to n bytes into dst and returns how many there were; the rest of dst is left alone.
    size_t take(void *dst, size_t n)
    {
        const size_t k = std::min(n, remaining());
        if (k > 0)
            std::memcpy(dst, m_data + m_pos, k);
        m_pos += k;
        return k;
    }
    // The unread rest, without consuming it.
    const uint8_t *rest() const { return m_data + m_pos; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace fuzz
