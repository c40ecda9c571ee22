#include "support/hostile_peers.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace kavrilo::testing {
namespace {

using Handler = httplib::Server::Handler;

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kPiece = 64 * 1024;

// A body made of a head, a block repeated to fill `middle` bytes, and a tail,
// produced piece by piece on demand.
struct PeriodicBody {
  std::string head;
  std::string block;
  std::size_t middle = 0;  // bytes of repeated block; the last copy may be cut short
  std::string tail;

  std::size_t size() const { return head.size() + middle + tail.size(); }

  // Up to kPiece bytes from `offset`, at most `length`.
  std::string piece(std::size_t offset, std::size_t length) const {
    std::string out;
    const std::size_t end = std::min({offset + length, offset + kPiece, size()});
    for (std::size_t i = offset; i < end;) {
      std::size_t take;
      if (i < head.size()) {
        take = std::min(end, head.size()) - i;
        out.append(head, i, take);
      } else if (i < head.size() + middle) {
        const std::size_t pos = (i - head.size()) % block.size();
        take = std::min({end - i, block.size() - pos, head.size() + middle - i});
        out.append(block, pos, take);
      } else {
        take = end - i;
        out.append(tail, i - head.size() - middle, take);
      }
      i += take;
    }
    return out;
  }
};

Handler serve(std::shared_ptr<const PeriodicBody> body, std::string contentType) {
  return [body, contentType](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(
        body->size(), contentType,
        [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          const std::string piece = body->piece(offset, length);
          return sink.write(piece.data(), piece.size());
        });
  };
}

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

// A gzip stream of `mebibytes` MiB of zeros. Every MiB after the first
// compresses to the same bytes, because a full flush makes each block
// independent of what came before.
PeriodicBody zeroGzip(std::size_t mebibytes) {
  if (mebibytes < 2) throw std::invalid_argument("a gzip bomb needs at least 2 MiB");
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  const std::string zeros(kMiB, '\0');
  PeriodicBody gz;
  gz.head = deflateStep(z, zeros, Z_FULL_FLUSH);  // the gzip header and the first MiB
  gz.block = deflateStep(z, zeros, Z_FULL_FLUSH);
  gz.middle = gz.block.size() * (mebibytes - 1);
  gz.tail = deflateStep(z, "", Z_FINISH);  // the final block and the trailer
  deflateEnd(&z);

  // zlib wrote the trailer for two MiB; write the one for the whole stream.
  const uLong crc1 = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kMiB);
  uLong crc = crc1;
  for (std::size_t i = 1; i < mebibytes; ++i) crc = crc32_combine(crc, crc1, kMiB);
  const auto size = static_cast<uint32_t>(mebibytes * kMiB);
  char* trailer = gz.tail.data() + gz.tail.size() - 8;
  for (int i = 0; i < 4; ++i) {
    trailer[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    trailer[4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  return gz;
}

}  // namespace

httplib::Server::Handler LargeBody(std::string head, std::string unit, std::size_t count,
                                   std::string tail, std::string contentType) {
  auto body = std::make_shared<PeriodicBody>();
  body->head = std::move(head);
  // Whole units to about 4 KiB, so a piece is a few copies rather than one
  // append per unit.
  for (std::size_t i = 0; i < std::max<std::size_t>(1, 4096 / unit.size()); ++i) {
    body->block += unit;
  }
  body->middle = unit.size() * count;
  body->tail = std::move(tail);
  return serve(std::move(body), std::move(contentType));
}

httplib::Server::Handler GzipBomb(std::size_t inflatedMiB, std::string contentType) {
  const Handler answer =
      serve(std::make_shared<const PeriodicBody>(zeroGzip(inflatedMiB)), std::move(contentType));
  return [answer](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    answer(req, res);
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
