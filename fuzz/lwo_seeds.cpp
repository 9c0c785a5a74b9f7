// Writes small LightWave objects (both forms, every chunk kind the reader handles) into the
// folder given as the only argument: the first corpus of the LWO fuzz target.

#include <cstdio>
#include <string>

#include "support/lwo_builder.hpp"

using namespace lwo_builder;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lwo_seeds <folder>\n");
        return 1;
    }
    const std::string dir = argv[1];
    const std::vector<vec3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

    bytes colr;
    colr.f4(1).f4(1).f4(1).vx(0);
    bytes imap_header;
    imap_header.s0("\x80").raw(sub("CHAN", bytes().id4("COLR"))).raw(sub("OPAC", bytes().u2(0).f4(1).vx(0)));
    bytes tmap;
    tmap.raw(sub("CNTR", bytes().f4(0).f4(0).f4(0).vx(0))).raw(sub("SIZE", bytes().f4(1).f4(1).f4(1).vx(0)));
    bytes blok;
    blok.id4("IMAP").u2(std::uint16_t(imap_header.size())).raw(imap_header).raw(sub("TMAP", tmap)).raw(
        sub("PROJ", bytes().u2(5))).raw(sub("IMAG", bytes().vx(1))).raw(sub("VMAP", bytes().s0("uv")));
    bytes surf;
    surf.s0("Default").s0("").raw(sub("COLR", colr)).raw(sub("DIFF", bytes().f4(1).vx(0))).raw(sub("BLOK", blok));
    bytes envl;
    envl.vx(1).raw(sub("TYPE", bytes().u2(0))).raw(sub("KEY ", bytes().f4(0).f4(1))).raw(
        sub("SPAN", bytes().id4("TCB ").f4(0).f4(0).f4(0)));
    bytes clip;
    clip.u4(1).raw(sub("STIL", bytes().s0("ao.png"))).raw(sub("BRIT", bytes().f4(0).vx(0)));

    write_file(dir + "/lwo2_full.lwo",
               form("LWO2", {tags({"Default"}), layr(0, {0, 0, 0}, "body"), pnts(quad), chunk("BBOX", bytes().f4(0).f4(0).f4(0).f4(1).f4(1).f4(0)),
                             pols({{0, 1, 2, 3}, {0, 2}}), ptag("SURF", {{0, 0}, {1, 0}}), ptag("SMGP", {{0, 1}}),
                             vmap("TXUV", 2, "uv", {{0, {0, 0}}, {1, {1, 0}}, {2, {1, 1}}, {3, {0, 1}}}),
                             vmad("TXUV", 2, "uv", {{2, 0, {0.5f, 0.5f}}}), vmap("WGHT", 1, "w", {{0, {1}}}),
                             chunk("SURF", surf), chunk("ENVL", envl), chunk("CLIP", clip),
                             layr(1, {1, 2, 3}, "second"), pnts(quad), pols({{3, 2, 1, 0}})}));
    write_file(dir + "/lwo2_plain.lwo", form("LWO2", {pnts(quad), pols({{0, 1, 2}, {0, 2, 3}})}));
    bytes srfs;
    srfs.s0("A").s0("B");
    bytes lsurf;
    lsurf.s0("A").raw(sub("COLR", bytes().u1(200).u1(200).u1(200).u1(0))).raw(sub("CTEX", bytes().s0("Planar Image Map"))).raw(
        sub("TSIZ", bytes().f4(1).f4(1).f4(1)));
    write_file(dir + "/lwob.lwo", form("LWOB", {chunk("SRFS", srfs), pnts(quad),
                                                pols_lwob({{{0, 1, 2}, 1}, {{0, 2, 3}, -2}}), chunk("SURF", lsurf)}));
    return 0;
}
