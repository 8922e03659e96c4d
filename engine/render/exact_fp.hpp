// One switch for exact float maths in the renderer's inline functions: clang would otherwise
// fuse a * b + c into one rounding on FMA machines and pixels would differ between machines.
// GCC leaves expressions unfused in ISO mode (-std=c++20), which the build uses.
#pragma once

#if defined(__clang__)
#define MORSEL_EXACT_FP _Pragma("clang fp contract(off)")
#else
#define MORSEL_EXACT_FP
#endif
