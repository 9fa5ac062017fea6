#include "foundation/core/KRDeflateWorker.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/core/KRDeflate.h"

// The output must hold a whole piece even when it does not compress: deflate's bound for the plain bytes plus
// the sync flush (an empty stored block, at most 6 bytes with its alignment) and some slack for the final block.
bool KRDeflatePiece::Allocate()
{
    if (input)
        return true;
    z_stream probe = {};
    if (deflateInit2(&probe, KRDeflate::kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    capacity = static_cast<int32_t>(deflateBound(&probe, kPlainSize)) + 64;
    deflateEnd(&probe);
    input = static_cast<uint8_t*>(std::malloc(kDictionarySize + kPlainSize));
    output = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (!input || !output) {
        Free();
        return false;
    }
    dictionary = count = produced = 0;
    final = ok = false;
    return true;
}

void KRDeflatePiece::Free()
{
    std::free(input);
    std::free(output);
    input = output = nullptr;
    capacity = dictionary = count = produced = 0;
}

void KRDeflatePiece::Follow(const KRDeflatePiece& before)
{
    int32_t total = before.dictionary + before.count;
    dictionary = total < kDictionarySize ? total : kDictionarySize;
    std::memcpy(input, before.input + total - dictionary, static_cast<size_t>(dictionary));
    count = produced = 0;
    final = ok = false;
}

void KRDeflatePiece::Swap(KRDeflatePiece& other)
{
    std::swap(input, other.input);
    std::swap(dictionary, other.dictionary);
    std::swap(count, other.count);
    std::swap(final, other.final);
    std::swap(output, other.output);
    std::swap(capacity, other.capacity);
    std::swap(produced, other.produced);
    std::swap(ok, other.ok);
}

KRDeflateWorker::~KRDeflateWorker()
{
    if (streamReady)
        deflateEnd(&stream);
}

bool KRDeflateWorker::Prepare()
{
    if (!streamReady) {
        stream = {};
        if (deflateInit2(&stream, KRDeflate::kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        streamReady = true;
    }
    return piece.Allocate();
}

// One deflate call takes the whole piece: the output is large enough, so anything short of the flush or the
// stream end is a failure.
void KRDeflateWorker::Compress()
{
    piece.ok = false;
    piece.produced = 0;
    if (!streamReady || !piece.input || deflateReset(&stream) != Z_OK)
        return;
    if (piece.dictionary > 0 && deflateSetDictionary(&stream, piece.input, static_cast<uInt>(piece.dictionary)) != Z_OK)
        return;
    stream.next_in = piece.Plain();
    stream.avail_in = static_cast<uInt>(piece.count);
    stream.next_out = piece.output;
    stream.avail_out = static_cast<uInt>(piece.capacity);
    int result = deflate(&stream, piece.final ? Z_FINISH : Z_SYNC_FLUSH);
    piece.produced = static_cast<int32_t>(stream.next_out - piece.output);
    piece.ok = piece.final ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
}

void KRDeflateWorker::Run()
{
    if (request == kCompressJob)
        Compress();
}
