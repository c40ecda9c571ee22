#include "support/hostile_peers.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace kavrilo::testing {
namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kPiece = 64 * 1024;

// A gzip stream of `mebibytes` MiB of zeros, kept as its three parts: every
// MiB after the first compresses to the same bytes, because a full flush
// makes each block independent of what came before.
struct ZeroGzip {
  std::string first;   // gzip header and the first MiB
  std::string repeat;  // each further MiB
  std::string last;    // the final block and the trailer
  std::size_t repeats;

  std::size_t size() const { return first.size() + repeat.size() * repeats + last.size(); }

  char at(std::size_t i) const {
    if (i < first.size()) return first[i];
    i -= first.size();
    if (i < repeat.size() * repeats) return repeat[i % repeat.size()];
    return last[i - repeat.size() * repeats];
  }
};

std::string deflateStep(z_stream& z, const std::string& input, int flush) {
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  char buffer[16384];
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    deflate(&z, flush);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (z.avail_out == 0);
  return out;
}

ZeroGzip zeroGzip(std::size_t mebibytes) {
  if (mebibytes < 2) throw std::invalid_argument("a gzip bomb needs at least 2 MiB");
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  const std::string zeros(kMiB, '\0');
  ZeroGzip gz;
  gz.first = deflateStep(z, zeros, Z_FULL_FLUSH);
  gz.repeat = deflateStep(z, zeros, Z_FULL_FLUSH);
  gz.repeats = mebibytes - 1;
  gz.last = deflateStep(z, "", Z_FINISH);
  deflateEnd(&z);

  // zlib wrote the trailer for two MiB; write the one for the whole stream.
  uLong crc1 = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kMiB);
  uLong crc = crc1;
  for (std::size_t i = 1; i < mebibytes; ++i) crc = crc32_combine(crc, crc1, kMiB);
  const auto size = static_cast<uint32_t>(mebibytes * kMiB);
  char* trailer = gz.last.data() + gz.last.size() - 8;
  for (int i = 0; i < 4; ++i) {
    trailer[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    trailer[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  return gz;
}

}  // namespace

httplib::Server::Handler LargeBody(std::string head, std::string unit, std::size_t count,
                                   std::string tail, std::string contentType) {
  return [=](const httplib::Request&, httplib::Response& res) {
    const std::size_t middle = unit.size() * count;
    const std::size_t total = head.size() + middle + tail.size();
    res.set_content_provider(
        total, contentType, [=](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::string piece;
          piece.reserve(std::min(length, kPiece));
          for (std::size_t i = offset; i < offset + length && piece.size() < kPiece; ++i) {
            if (i < head.size()) {
              piece.push_back(head[i]);
            } else if (i < head.size() + middle) {
              piece.push_back(unit[(i - head.size()) % unit.size()]);
            } else {
              piece.push_back(tail[i - head.size() - middle]);
            }
          }
          return sink.write(piece.data(), piece.size());
        });
  };
}

httplib::Server::Handler GzipBomb(std::size_t inflatedMiB, std::string contentType) {
  auto gz = std::make_shared<const ZeroGzip>(zeroGzip(inflatedMiB));
  return [gz, contentType](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content_provider(gz->size(), contentType,
                             [gz](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               std::string piece;
                               const std::size_t end = offset + std::min(length, kPiece);
                               for (std::size_t i = offset; i < end; ++i)
                                 piece.push_back(gz->at(i));
                               return sink.write(piece.data(), piece.size());
                             });
  };
}

httplib::Server::Handler BodyStall::Answer(int status, std::string first,
                                           std::string contentType) const {
  auto released = released_;
  return [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content_provider(first.size() + 1024, contentType,
                             [=](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset == 0 && !first.empty())
                                 return sink.write(first.data(), first.size());
                               while (!*released)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
                               return false;
                             });
  };
}

httplib::Server::Handler BodyStall::Silence() const {
  auto released = released_;
  return [released](const httplib::Request&, httplib::Response&) {
    while (!*released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
}

}  // namespace kavrilo::testing
