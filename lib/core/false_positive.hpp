#pragma once
// Silences one of GCC's known false positives around the smallest code that covers it:
//     QLS_IGNORE_GCC_WARNING("-Wrestrict")  // GCC 12: <the case, briefly>
//     ... the code it is wrong about ...
//     QLS_IGNORE_GCC_WARNING_END
// Warnings that GCC issues after inlining are silenced when any place on the inlining chain is
// covered, so covering a class head silences its implicit members wherever they are inlined.
// Other compilers (clang, for the fuzz build) see nothing: they do not know these warnings.
#if defined(__GNUC__) && !defined(__clang__)
#define QLS_GCC_PRAGMA(text) _Pragma(#text)
#define QLS_IGNORE_GCC_WARNING(warning) \
    _Pragma("GCC diagnostic push") QLS_GCC_PRAGMA(GCC diagnostic ignored warning)
#define QLS_IGNORE_GCC_WARNING_END _Pragma("GCC diagnostic pop")
#else
#define QLS_IGNORE_GCC_WARNING(warning)
#define QLS_IGNORE_GCC_WARNING_END
#endif
