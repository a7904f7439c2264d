#pragma once

#include <QString>

// The PPDs of the print dialog tests, in tests/fixtures/ppd.
inline QString pdeFixturePpd(const char* name) {
    return QStringLiteral(QUOR_TEST_SOURCE_DIR "/fixtures/ppd/") + QLatin1String(name);
}

inline const char* kFullPpd = "pde-tessel-full.ppd";
inline const char* kMiniPpd = "pde-tessel-mini.ppd";
inline const char* kBarePpd = "pde-tessel-bare.ppd";
// Colour panel printers: every colour option; white toner; one colour mode only.
inline const char* kColourPpd = "pde-tessel-colour.ppd";
inline const char* kWhiteTonerPpd = "pde-tessel-white.ppd";
inline const char* kMonoPpd = "pde-tessel-mono.ppd";
// Special colour printers: every option with 2-pass sizes; white toner without them, whose
// per-user white sizes come from the filter's "WhiteAdj<user>" attributes.
inline const char* kSpotPpd = "pde-tessel-spot.ppd";
inline const char* kSpotWhitePpd = "pde-tessel-spot-white.ppd";
