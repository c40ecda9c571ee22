#include "devserver/version_stub.h"

#include <cstdint>
#include <vector>

namespace kavrilo::devserver {

namespace {

constexpr std::uint64_t kLoadAddress = 0x400000;
constexpr std::size_t kHeaderBytes = 64 + 56;  // ELF header and one program header

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// write(1, message, length); exit(0) for x86-64. The message follows the code.
std::string amd64Code(std::uint32_t length) {
  std::string code;
  code += std::string("\xb8\x01\x00\x00\x00", 5);  // mov eax, 1 (write)
  code += std::string("\xbf\x01\x00\x00\x00", 5);  // mov edi, 1
  code += std::string("\x48\x8d\x35", 3);          // lea rsi, [rip + 16]: the message
  put(code, 16, 4);
  code += "\xba";  // mov edx, length
  put(code, length, 4);
  code += std::string("\x0f\x05", 2);              // syscall
  code += std::string("\xb8\x3c\x00\x00\x00", 5);  // mov eax, 60 (exit)
  code += std::string("\x31\xff", 2);              // xor edi, edi
  code += std::string("\x0f\x05", 2);              // syscall
  return code;
}

// The same for AArch64; lengths up to 65535 fit the immediate.
std::string arm64Code(std::uint32_t length) {
  const std::vector<std::uint32_t> instructions = {
      0xd2800020,                // mov x0, #1
      0x100000e1,                // adr x1, #28: the message after the eight instructions
      0xd2800002 | length << 5,  // mov x2, #length
      0xd2800808,                // mov x8, #64 (write)
      0xd4000001,                // svc #0
      0xd2800000,                // mov x0, #0
      0xd2800ba8,                // mov x8, #93 (exit)
      0xd4000001,                // svc #0
  };
  std::string code;
  for (std::uint32_t instruction : instructions) put(code, instruction, 4);
  return code;
}

}  // namespace

std::optional<std::string> VersionStubExecutable(std::string_view arch, std::string_view version) {
  const std::string message = std::string(version) + "\n";
  if (message.size() > 0xffff) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(message.size());
  std::string code;
  std::uint16_t machine = 0;
  if (arch == "amd64") {
    code = amd64Code(length);
    machine = 62;  // EM_X86_64
  } else if (arch == "arm64") {
    code = arm64Code(length);
    machine = 183;  // EM_AARCH64
  } else {
    return std::nullopt;
  }
  const std::uint64_t total = kHeaderBytes + code.size() + message.size();

  std::string elf(
      "\x7f"
      "ELF\x02\x01\x01",
      7);  // 64-bit, little-endian, version 1
  elf.append(9, '\0');
  put(elf, 2, 2);                            // e_type: executable
  put(elf, machine, 2);                      // e_machine
  put(elf, 1, 4);                            // e_version
  put(elf, kLoadAddress + kHeaderBytes, 8);  // e_entry: the code right after the headers
  put(elf, 64, 8);                           // e_phoff
  put(elf, 0, 8);                            // e_shoff: no sections
  put(elf, 0, 4);                            // e_flags
  put(elf, 64, 2);                           // e_ehsize
  put(elf, 56, 2);                           // e_phentsize
  put(elf, 1, 2);                            // e_phnum
  put(elf, 64, 2);                           // e_shentsize
  put(elf, 0, 2);                            // e_shnum
  put(elf, 0, 2);                            // e_shstrndx

  put(elf, 1, 4);             // p_type: PT_LOAD, the whole file
  put(elf, 5, 4);             // p_flags: read and execute
  put(elf, 0, 8);             // p_offset
  put(elf, kLoadAddress, 8);  // p_vaddr
  put(elf, kLoadAddress, 8);  // p_paddr
  put(elf, total, 8);         // p_filesz
  put(elf, total, 8);         // p_memsz
  put(elf, 0x1000, 8);        // p_align

  return elf + code + message;
}

}  // namespace kavrilo::devserver
