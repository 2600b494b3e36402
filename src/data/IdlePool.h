#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace bv {

// Open engine handles that closed sessions gave back, by key (the database and the password), for the next
// open of the same database. Sessions are opened and closed on the window's thread and on worker threads.
template <class Handle> class IdlePool {
public:
    explicit IdlePool(std::function<void(Handle&)> close, size_t maxIdle = 4)
        : m_close(std::move(close))
        , m_maxIdle(maxIdle) {}
    ~IdlePool() { clear(); }
    IdlePool(const IdlePool&) = delete;
    IdlePool& operator=(const IdlePool&) = delete;

    // The most recently given handle of the key; the caller checks that it still serves, and closes it if not.
    std::optional<Handle> take(const std::string& key) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
            if (it->key == key) {
                Handle h = it->handle;
                m_idle.erase(it);
                return h;
            }
        }
        return std::nullopt;
    }

    void give(std::string key, Handle handle) {
        std::lock_guard lock(m_mutex);
        m_idle.push_front(Entry{std::move(key), handle});
        while (m_idle.size() > m_maxIdle) {
            m_close(m_idle.back().handle);
            m_idle.pop_back();
        }
    }

    void clear() {
        std::lock_guard lock(m_mutex);
        for (Entry& e : m_idle)
            m_close(e.handle);
        m_idle.clear();
    }

private:
    struct Entry {
        std::string key;
        Handle handle;
    };
    std::function<void(Handle&)> m_close;
    size_t m_maxIdle;
    std::mutex m_mutex;
    std::deque<Entry> m_idle;
};

} // namespace bv
