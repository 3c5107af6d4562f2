#pragma once
// The process's live GDI objects, counted for the overlay's tests and the
// benchmark's endurance loop.
#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <map>

// The GDI handle table that the PEB points at: the same 24-byte entries on
// Windows and Wine (16 bytes on 32-bit), the kind of object in the byte at
// offset 14 (10): 1 a DC, 4 a region, 5 a DC's drawing surface, 9 a bitmap,
// 10 a font, 16 a brush. Null when it cannot be found.
inline const unsigned char* GdiHandleTable(size_t* entrySize, size_t* kindAt) {
#ifdef _WIN64
  const size_t tableOffset = 0xF8;
  *entrySize = 24;
  *kindAt = 14;
#else
  const size_t tableOffset = 0x94;
  *entrySize = 16;
  *kindAt = 10;
#endif
  // The PEB through NtQueryInformationProcess (NtCurrentTeb's inline
  // segment read trips -Warray-bounds at -O3).
  using QueryProcess = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
    return nullptr;
  const auto* peb = reinterpret_cast<const unsigned char*>(basic.PebBaseAddress);
  return *reinterpret_cast<const unsigned char* const*>(peb + tableOffset);
}

// Live GDI objects of this process by kind (see GdiHandleTable); empty when
// the table cannot be read.
inline std::map<int, long> LiveGdiObjectsByKind() {
  std::map<int, long> kinds;
  size_t entrySize = 0, kindAt = 0;
  const unsigned char* table = GdiHandleTable(&entrySize, &kindAt);
  if (!table) return kinds;
  for (size_t i = 0; i < 0x10000; ++i)
    if (const int kind = table[i * entrySize + kindAt]) ++kinds[kind];
  return kinds;
}

// Live GDI objects of this process. GetGuiResources where the system
// answers it; Wine: it answers 0, so the entries in use in the GDI handle
// table are counted.
inline long LiveGdiObjects() {
  const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (counted != 0) return static_cast<long>(counted);
  size_t entrySize = 0, kindAt = 0;
  if (!GdiHandleTable(&entrySize, &kindAt)) return -1;
  long n = 0;
  for (const auto& kind : LiveGdiObjectsByKind()) n += kind.second;
  return n;
}
