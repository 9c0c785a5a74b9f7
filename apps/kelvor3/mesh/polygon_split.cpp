// Polygon splitting: the quad rule and ear clipping.

#include "kelvor3/mesh/polygon_split.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>

namespace kelvor3 {

namespace {

using vmath::t_vec3;
using vmath::cross;
using vmath::dot;

inline t_vec3 sub(const t_vec3& a, const t_vec3& b) { return a - b; }
inline t_vec3 add(const t_vec3& a, const t_vec3& b) { return a + b; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Quad rule

void split_quad(const t_vec3 p[4], const std::uint32_t c[4], std::vector<std::uint32_t>& out)
{
    auto emit = [&](int a, int b, int d) {
        out.push_back(c[a]);
        out.push_back(c[b]);
        out.push_back(c[d]);
    };
    t_vec3 e1 = sub(p[1], p[0]), e2 = sub(p[2], p[0]), e3 = sub(p[3], p[0]);
    t_vec3 na = cross(e1, e2), nb = cross(e2, e3);
    if (dot(na, nb) <= 0) {
        emit(0, 1, 3), emit(1, 2, 3);
        return;
    }
    t_vec3 d13 = sub(p[3], p[1]);
    t_vec3 ma = cross(e1, d13), mb = cross(sub(p[2], p[1]), d13);
    if (dot(ma, mb) <= 0) {
        emit(0, 1, 2), emit(0, 2, 3);
        return;
    }
    if (dot(e2, e2) > dot(d13, d13))
        emit(0, 1, 3), emit(1, 2, 3);
    else
        emit(0, 1, 2), emit(0, 2, 3);
}

// ---------------------------------------------------------------------------------------
// Ear clipping

namespace {

// Numbers the positions of the n corners (positions indexed by vertex number) into number:
// corners at equal coordinates (+0 and -0 alike) share a number. Returns whether any do.
bool number_positions(const std::vector<t_vec3>& positions, const std::uint32_t* corners, std::size_t n,
                      std::vector<std::uint32_t>& number)
{
    // Sorted by the coordinates' bits, so that any value (NaN too) orders.
    const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v == 0 ? 0.0f : v); };
    std::vector<std::pair<std::array<std::uint32_t, 3>, std::uint32_t>> keyed(n);
    for (std::size_t i = 0; i < n; ++i) {
        const t_vec3& p = positions[corners[i]];
        keyed[i] = {{bits(p.x), bits(p.y), bits(p.z)}, std::uint32_t(i)};
    }
    std::sort(keyed.begin(), keyed.end());
    number.resize(n);
    bool shared = false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool same = i > 0 && keyed[i].first == keyed[i - 1].first;
        shared = shared || same;
        number[keyed[i].second] = same ? number[keyed[i - 1].second] : std::uint32_t(i);
    }
    return shared;
}

// The ring of a polygon of up to 65535 corners, with 16-bit links.
struct ear_clip_ring {
    using Link = std::uint16_t;
    struct entry {
        Link next, prev;
        std::uint32_t vertex;
        float score;
    };
    std::vector<entry> e;
    Link count = 0, start = 0;
    t_vec3 normal{0, 0, 0};
    // Entries whose score is not FLT_MAX; when none is left, the walk would pick start.
    std::size_t scored = 0;

    const std::vector<t_vec3>* positions = nullptr;
    // For a polygon that passes a position more than once (one running around a hole through a
    // bridge, or one with a spike), each entry's position number (corners at one position share
    // it); empty for any other polygon.
    std::vector<std::uint32_t> place;

    const t_vec3& pos(Link i) const { return (*positions)[e[i].vertex]; }

    // Whether X folds back: an entry at the position of a neighbour, or the tip of a spike (both
    // neighbours on one side of X along one line). Its triangle covers nothing, and clipping it
    // leaves what the ring covers as it was.
    bool folds(Link x, Link p, Link q, const t_vec3& to_q, const t_vec3& to_p) const
    {
        if (place[x] == place[p] || place[x] == place[q] || place[p] == place[q])
            return true;
        const t_vec3 c = cross(to_q, to_p);
        return c.x == 0 && c.y == 0 && c.z == 0 && dot(to_q, to_p) > 0;
    }

    float compute_score(Link x) const
    {
        Link p = e[x].prev, q = e[x].next;
        const t_vec3 &X = pos(x), &P = pos(p), &Q = pos(q);
        // Folds go first, before any ear: left in the ring, a spike would make the corners
        // around it look like ears that reach out of the polygon.
        if (!place.empty() && folds(x, p, q, sub(Q, X), sub(P, X)))
            return 0;
        if (!(dot(normal, cross(sub(Q, X), sub(P, X))) > 0))
            return FLT_MAX;
        t_vec3 qp = sub(Q, P);
        if (count > 3) {
            for (Link r = e[q].next; r != p; r = e[r].next) {
                const t_vec3& R = pos(r);
                // An entry at a corner of the ear (where a bridge or a touching hole meets the
                // polygon again) lies on it, never in it.
                if (dot(normal, cross(qp, sub(R, P))) <= 0 && dot(normal, cross(sub(R, X), sub(Q, X))) <= 0 &&
                    dot(normal, cross(sub(P, X), sub(R, X))) <= 0 &&
                    (place.empty() || (place[r] != place[x] && place[r] != place[p] && place[r] != place[q])))
                    return FLT_MAX;
            }
        }
        return dot(qp, qp);
    }

    void rescore(Link x)
    {
        if (e[x].score != FLT_MAX)
            --scored;
        e[x].score = compute_score(x);
        if (e[x].score != FLT_MAX)
            ++scored;
    }

    void run(const std::uint32_t* corners, std::size_t n, std::vector<std::uint32_t>& out)
    {
        if (!number_positions(*positions, corners, n, place))
            place.clear();
        e.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            e[i].next = Link(i + 1 == n ? 0 : i + 1);
            e[i].prev = Link(i == 0 ? n - 1 : i - 1);
            e[i].vertex = corners[i];
            e[i].score = FLT_MAX;
        }
        count = Link(n);
        start = 0;
        const t_vec3& x0 = pos(0);
        for (std::size_t i = 2; i < n; ++i)
            normal = add(normal, cross(sub(pos(Link(i - 1)), x0), sub(pos(Link(i)), x0)));
        scored = 0;
        for (std::size_t i = 0; i < n; ++i)
            rescore(Link(i));

        while (count > 3) {
            Link chosen = start;
            if (scored > 0) {
                float best = e[start].score;
                for (Link i = e[start].next; i != start; i = e[i].next) {
                    if (e[i].score < best) {
                        best = e[i].score;
                        chosen = i;
                    }
                }
            }
            --count;
            Link p = e[chosen].prev, q = e[chosen].next;
            out.push_back(e[p].vertex);
            out.push_back(e[chosen].vertex);
            out.push_back(e[q].vertex);
            e[p].next = q;
            e[q].prev = p;
            if (e[chosen].score != FLT_MAX)
                --scored;
            e[chosen].score = FLT_MAX;
            if (chosen == start)
                start = q;
            rescore(p);
            rescore(q);
        }
        out.push_back(e[e[start].prev].vertex);
        out.push_back(e[start].vertex);
        out.push_back(e[e[start].next].vertex);
    }
};

}  // namespace

void ear_clip(const std::vector<t_vec3>& positions, const std::uint32_t* corners, std::size_t n,
              std::vector<std::uint32_t>& out)
{
    if (n < 3)
        return;
    if (n > 0xffff) {
        // Beyond the ring's 16-bit links, and beyond what clipping, quadratic in the corner count,
        // finishes in reasonable time: a fan around the last corner, as clipping gives a polygon
        // without any ear.
        for (std::size_t i = 0; i + 2 < n; ++i) {
            out.push_back(corners[n - 1]);
            out.push_back(corners[i]);
            out.push_back(corners[i + 1]);
        }
        return;
    }
    ear_clip_ring ring;
    ring.positions = &positions;
    ring.run(corners, n, out);
}

}  // namespace kelvor3
