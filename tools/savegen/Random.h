#pragma once

#include <QtGlobal>
#include <utility>
#include <vector>

namespace kestrel::savegen {

// splitmix64: tiny, fast and the same on every platform and standard library, so a seed always
// gives the same bytes (std::uniform_int_distribution does not promise that). `salt` keeps the
// streams of different users of one seed apart.
class Rng
{
public:
    explicit Rng(quint64 seed, quint64 salt = 0x1234567ull) : m_state(seed * 0x9E3779B97F4A7C15ull + salt) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi]; lo when hi <= lo.
    int range(int lo, int hi) { return hi <= lo ? lo : lo + int(next() % quint64(hi - lo + 1)); }
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    bool chance(double p) { return unit() < p; }
    // About normal with mean 0 and deviation 1 (a sum of four uniforms, within ±3.5).
    double bell() { return (unit() + unit() + unit() + unit() - 2.0) * 1.7320508075688772; }
    template <typename T>
    const T &pick(const std::vector<T> &v) { return v[size_t(next() % v.size())]; }
    template <typename T>
    void shuffle(std::vector<T> &v)
    {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[size_t(next() % i)]);
    }

private:
    quint64 m_state;
};

} // namespace kestrel::savegen
