/*
 * Times one blend span function over a square of random pixels and prints the throughput of its
 * fastest run.
 */
#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"
#include "foundation/imaging/KRPixel64Composite.h"
#include "foundation/value/VMIntSeq.h"
static double Seconds(){ LARGE_INTEGER f,n; QueryPerformanceFrequency(&f); QueryPerformanceCounter(&n); return double(n.QuadPart)/f.QuadPart; }
// The state must start nonzero, since these shifts and xors turn zero into zero forever.
static uint64_t st=88172645463325252ull; static uint32_t Next(){ st^=st<<13; st^=st>>7; st^=st<<17; return uint32_t(st>>16);}
int main(int argc, char** argv){
  int side = argc>1? atoi(argv[1]) : 128; int reps = argc>2? atoi(argv[2]) : 1000; int mode = argc>3? atoi(argv[3]):0;
  size_t n=size_t(side)*side;
  KRPixel64* s=(KRPixel64*)malloc(n*8); KRPixel64* d=(KRPixel64*)malloc(n*8); KRPixel64* p=(KRPixel64*)malloc(n*8);
  // The remainder keeps each channel within 0 to 0xFF00.
  for(size_t i=0;i<n;i++){ s[i]={uint16_t(Next()%0xFF01),uint16_t(Next()%0xFF01),uint16_t(Next()%0xFF01),uint16_t(Next()%0xFF01)}; p[i]={uint16_t(Next()%0xFF01),uint16_t(Next()%0xFF01),uint16_t(Next()%0xFF01),uint16_t(Next()%0xFF01)}; }
  VMRect r;
  KRBlendSpanFn fn = KRGetBlendSpan(mode, false); KRBlendSpanArgs args;
  double best=1e30;
  // Restoring d from p before the clock starts gives each run the same destination; within a run,
  // the repetitions blend onto their own results.
  for(int k=0;k<5;k++){ memcpy(d,p,n*8); double t0=Seconds(); for(int i=0;i<reps;i++) fn(d, s, int(n), args); double t=Seconds()-t0; if(t<best)best=t; }
  // By default 128 * 128 * 1000 gives 16.384 million pixels, so a best of 0.01 s prints 1638.4.
  printf("side %d mode %d: %.1f Mpx/s (span, in place repeated)\n", side, mode, double(n)*reps/best/1e6);
  return 0;
}
