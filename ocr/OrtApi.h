/*
 * Declares, with C linkage, the opaque ONNX Runtime handle types, the enum values the recogniser
 * passes, and a pointer-for-pointer copy of the front of the OrtApi function table. Callers look
 * up OrtGetApiBase, call GetApi with kOrtApiVersion, and then call only through the returned
 * table. Runs of unnamed void* arrays fill the indices that are not used, so the named pointers
 * land where the DLL puts them. The static_asserts at the end check those positions when
 * compiling.
 */
#pragma once
// Our own declarations of the part of ONNX Runtime's C interface the
// recogniser uses. The DLL exports one function, OrtGetApiBase; everything
// else is reached through the OrtApi table of function pointers it hands out.
// That table only ever grows at its end, so a prefix of it in the exact order
// of the version we ship is enough: the order here is that of version 1.20
// (API version 20). Entries we do not call are kept as unnamed slots so that
// every named one sits at its real index (given in the comments).
#include <cstddef>
#include <cstdint>

extern "C" {

// Each pointer in the table is declared with this convention. On 32-bit x86, a mismatch with the
// DLL would unbalance the stack on every call. x64 compilers ignore __stdcall.
#define SNAPTEXT_ORT_CALL __stdcall

// These types are only declared, never defined, so they exist only behind pointers. Each is
// created and freed by the matching table calls, never with new or delete.
struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtSessionOptions;
struct OrtTensorTypeAndShapeInfo;
struct OrtThreadingOptions;
struct OrtAllocator;
struct OrtArenaCfg;

// These enums cross the DLL boundary as plain integers, so every value must equal the library's
// own number.
enum OrtLoggingLevel {
  ORT_LOGGING_LEVEL_VERBOSE = 0,
  ORT_LOGGING_LEVEL_INFO = 1,
  ORT_LOGGING_LEVEL_WARNING = 2,
  ORT_LOGGING_LEVEL_ERROR = 3,
  ORT_LOGGING_LEVEL_FATAL = 4,
};

// Only the float element type is named. Tensors made through this header can only be tagged as
// float or undefined.
enum ONNXTensorElementDataType {
  ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0,
  ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1,
};

enum GraphOptimizationLevel {
  ORT_DISABLE_ALL = 0,
  ORT_ENABLE_BASIC = 1,
  ORT_ENABLE_EXTENDED = 2,
  // The full level is 99, not 3. Passing the next integer after ORT_ENABLE_EXTENDED would not
  // select it.
  ORT_ENABLE_ALL = 99,
};

// Together with OrtMemType, these values are the arguments CreateCpuMemoryInfo takes.
enum OrtAllocatorType {
  OrtInvalidAllocator = -1,
  OrtDeviceAllocator = 0,
  OrtArenaAllocator = 1,
};

enum OrtMemType {
  OrtMemTypeCPUInput = -2,
  OrtMemTypeCPUOutput = -1,
  OrtMemTypeDefault = 0,
};

// Adding a member anywhere except in place of a slot shifts every later entry. To name a slot,
// shrink its array by one and insert the pointer at its index. For example, naming entry 16 turns
// slot12_16[5] into a four-element array followed by the new pointer, which still sits at 16
// pointers.
struct OrtApi {
  // Padding only: these are never called, and their types are not declared.
  void* slot0_1[2];  // 0 CreateStatus, 1 GetErrorCode
  const char*(SNAPTEXT_ORT_CALL* GetErrorMessage)(const OrtStatus* status);  // 2
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateEnv)(OrtLoggingLevel level, const char* logId, OrtEnv** out);  // 3
  void* slot4_6[3];  // 4 CreateEnvWithCustomLogger, 5 EnableTelemetryEvents, 6 DisableTelemetryEvents
  // On Windows the model path is a wide string. CreateSessionFromArray takes the model as bytes in
  // memory instead.
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateSession)(const OrtEnv* env, const wchar_t* modelPath,
                                               const OrtSessionOptions* options, OrtSession** out);  // 7
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateSessionFromArray)(const OrtEnv* env, const void* modelData, size_t modelLength,
                                                        const OrtSessionOptions* options, OrtSession** out);  // 8
  // inputNames and inputs are parallel arrays of inputCount entries. outputNames and outputs are
  // parallel arrays of outputCount entries. The values written into outputs belong to the caller,
  // who releases each with ReleaseValue.
  OrtStatus*(SNAPTEXT_ORT_CALL* Run)(OrtSession* session, const OrtRunOptions* runOptions,
                                     const char* const* inputNames, const OrtValue* const* inputs, size_t inputCount,
                                     const char* const* outputNames, size_t outputCount, OrtValue** outputs);  // 9
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateSessionOptions)(OrtSessionOptions** out);  // 10
  OrtStatus*(SNAPTEXT_ORT_CALL* SetOptimizedModelFilePath)(OrtSessionOptions* options, const wchar_t* path);  // 11
  void* slot12_16[5];  // 12 CloneSessionOptions .. 16 EnableMemPattern
  OrtStatus*(SNAPTEXT_ORT_CALL* DisableMemPattern)(OrtSessionOptions* options);  // 17
  void* slot18_22[5];  // 18 EnableCpuMemArena .. 22 SetSessionLogSeverityLevel
  OrtStatus*(SNAPTEXT_ORT_CALL* SetSessionGraphOptimizationLevel)(OrtSessionOptions* options,
                                                                  GraphOptimizationLevel level);  // 23
  OrtStatus*(SNAPTEXT_ORT_CALL* SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);  // 24
  OrtStatus*(SNAPTEXT_ORT_CALL* SetInterOpNumThreads)(OrtSessionOptions* options, int threads);  // 25
  void* slot26_35[10];  // 26 CreateCustomOpDomain .. 35 SessionGetOverridableInitializerTypeInfo
  // The name string comes from the given allocator and is handed back with AllocatorFree (entry
  // 76).
  OrtStatus*(SNAPTEXT_ORT_CALL* SessionGetInputName)(const OrtSession* session, size_t index,
                                                     OrtAllocator* allocator, char** name);  // 36
  OrtStatus*(SNAPTEXT_ORT_CALL* SessionGetOutputName)(const OrtSession* session, size_t index,
                                                      OrtAllocator* allocator, char** name);  // 37
  void* slot38[1];  // 38 SessionGetOverridableInitializerName
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateRunOptions)(OrtRunOptions** out);  // 39
  void* slot40_45[6];  // 40 RunOptionsSetRunLogVerbosityLevel .. 45 RunOptionsGetRunTag
  // Makes any Run that uses these run options stop early with an error. UnsetTerminate clears the
  // flag so the same options can serve the next Run.
  OrtStatus*(SNAPTEXT_ORT_CALL* RunOptionsSetTerminate)(OrtRunOptions* options);  // 46
  OrtStatus*(SNAPTEXT_ORT_CALL* RunOptionsUnsetTerminate)(OrtRunOptions* options);  // 47
  void* slot48[1];  // 48 CreateTensorAsOrtValue
  // The tensor is built on the caller's buffer rather than a copy of it. The buffer must outlive
  // the OrtValue, and dataBytes must match the shape: a float tensor of shape {1, 3, 48, 320}
  // needs 46080 × 4 = 184320 bytes.
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data,
                                                                size_t dataBytes, const int64_t* shape,
                                                                size_t shapeLength, ONNXTensorElementDataType type,
                                                                OrtValue** out);  // 49
  void* slot50[1];  // 50 IsTensor
  OrtStatus*(SNAPTEXT_ORT_CALL* GetTensorMutableData)(OrtValue* value, void** out);  // 51
  void* slot52_60[9];  // 52 FillStringTensor .. 60 GetTensorElementType
  // Call GetDimensionsCount first, then GetDimensions with an array of that many int64_t entries.
  OrtStatus*(SNAPTEXT_ORT_CALL* GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out);  // 61
  OrtStatus*(SNAPTEXT_ORT_CALL* GetDimensions)(const OrtTensorTypeAndShapeInfo* info, int64_t* dims,
                                               size_t dimsLength);  // 62
  void* slot63_64[2];  // 63 GetSymbolicDimensions, 64 GetTensorShapeElementCount
  // The shape info this returns is freed with ReleaseTensorTypeAndShapeInfo (entry 99).
  OrtStatus*(SNAPTEXT_ORT_CALL* GetTensorTypeAndShape)(const OrtValue* value,
                                                       OrtTensorTypeAndShapeInfo** out);  // 65
  void* slot66_68[3];  // 66 GetTypeInfo, 67 GetValueType, 68 CreateMemoryInfo
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType memType,
                                                     OrtMemoryInfo** out);  // 69
  void* slot70_75[6];  // 70 CompareMemoryInfo .. 75 AllocatorAlloc
  OrtStatus*(SNAPTEXT_ORT_CALL* AllocatorFree)(OrtAllocator* allocator, void* p);  // 76
  void* slot77[1];  // 77 AllocatorGetInfo
  OrtStatus*(SNAPTEXT_ORT_CALL* GetAllocatorWithDefaultOptions)(OrtAllocator** out);  // 78
  void* slot79_91[13];  // 79 AddFreeDimensionOverride .. 91 KernelContext_GetOutput
  // Each Release entry returns nothing. ReleaseStatus also frees the error objects that the
  // OrtStatus-returning calls hand back on failure; a null status means success.
  void(SNAPTEXT_ORT_CALL* ReleaseEnv)(OrtEnv* input);  // 92
  void(SNAPTEXT_ORT_CALL* ReleaseStatus)(OrtStatus* input);  // 93
  void(SNAPTEXT_ORT_CALL* ReleaseMemoryInfo)(OrtMemoryInfo* input);  // 94
  void(SNAPTEXT_ORT_CALL* ReleaseSession)(OrtSession* input);  // 95
  void(SNAPTEXT_ORT_CALL* ReleaseValue)(OrtValue* input);  // 96
  // An environment made this way owns thread pools. Sessions whose options went through
  // DisablePerSessionThreads share those pools instead of starting their own.
  void(SNAPTEXT_ORT_CALL* ReleaseRunOptions)(OrtRunOptions* input);  // 97
  void* slot98[1];  // 98 ReleaseTypeInfo
  void(SNAPTEXT_ORT_CALL* ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* input);  // 99
  void(SNAPTEXT_ORT_CALL* ReleaseSessionOptions)(OrtSessionOptions* input);  // 100
  void* slot101_118[18];  // 101 ReleaseCustomOpDomain .. 118 ReleaseModelMetadata
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateEnvWithGlobalThreadPools)(OrtLoggingLevel level, const char* logId,
                                                                const OrtThreadingOptions* threading,
                                                                OrtEnv** out);  // 119
  OrtStatus*(SNAPTEXT_ORT_CALL* DisablePerSessionThreads)(OrtSessionOptions* options);  // 120
  // Threading options are filled in with the SetGlobal entries (147 to 149) before
  // CreateEnvWithGlobalThreadPools, and released afterwards with ReleaseThreadingOptions.
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateThreadingOptions)(OrtThreadingOptions** out);  // 121
  void(SNAPTEXT_ORT_CALL* ReleaseThreadingOptions)(OrtThreadingOptions* input);  // 122
  void* slot123_129[7];  // 123 ModelMetadataGetCustomMetadataMapKeys .. 129 FillStringTensorElement
  // Takes a key and a value as narrow strings. Both are passed on to the library's session
  // configuration.
  OrtStatus*(SNAPTEXT_ORT_CALL* AddSessionConfigEntry)(OrtSessionOptions* options, const char* key,
                                                       const char* value);  // 130
  void* slot131_143[13];  // 131 CreateAllocator .. 143 TensorAt
  // Registers an allocator on the environment, described by memory info and an optional arena
  // configuration from CreateArenaCfg.
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateAndRegisterAllocator)(OrtEnv* env, const OrtMemoryInfo* info,
                                                            const OrtArenaCfg* arena);  // 144
  void* slot145_146[2];  // 145 SetLanguageProjection, 146 SessionGetProfilingStartTimeNs
  OrtStatus*(SNAPTEXT_ORT_CALL* SetGlobalIntraOpNumThreads)(OrtThreadingOptions* threading, int threads);  // 147
  OrtStatus*(SNAPTEXT_ORT_CALL* SetGlobalInterOpNumThreads)(OrtThreadingOptions* threading, int threads);  // 148
  OrtStatus*(SNAPTEXT_ORT_CALL* SetGlobalSpinControl)(OrtThreadingOptions* threading, int allowSpinning);  // 149
  void* slot150_155[6];  // 150 AddInitializer .. 155 SetGlobalDenormalAsZero
  OrtStatus*(SNAPTEXT_ORT_CALL* CreateArenaCfg)(size_t maxMemory, int extendStrategy, int initialChunkBytes,
                                                int maxDeadBytesPerChunk, OrtArenaCfg** out);  // 156
  void(SNAPTEXT_ORT_CALL* ReleaseArenaCfg)(OrtArenaCfg* input);  // 157
};

// Only two entries are declared, and they must stay in this order.
struct OrtApiBase {
  // Returns null when the loaded DLL does not offer the requested table version. The result must
  // be checked before any call through it.
  const OrtApi*(SNAPTEXT_ORT_CALL* GetApi)(uint32_t version);
  const char*(SNAPTEXT_ORT_CALL* GetVersionString)();
};

// The DLL's one export, found with GetProcAddress.
typedef const OrtApiBase*(SNAPTEXT_ORT_CALL* OrtGetApiBaseFunction)();

}  // extern "C"

// The table version asked of GetApi: the one these declarations follow.
constexpr uint32_t kOrtApiVersion = 20;

// Each slot is one pointer: a named entry at index i lies at i pointers.
static_assert(offsetof(OrtApi, GetErrorMessage) == 2 * sizeof(void*), "OrtApi order");
// Each assert checks an entry that directly follows a run of slots, so a run of the wrong length
// fails the build. For example, if slot12_16 held four pointers, DisableMemPattern would sit at 16
// × sizeof(void*) and the next assert would fail.
static_assert(offsetof(OrtApi, Run) == 9 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, DisableMemPattern) == 17 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, SessionGetInputName) == 36 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, CreateRunOptions) == 39 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, RunOptionsSetTerminate) == 46 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, RunOptionsUnsetTerminate) == 47 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, CreateTensorWithDataAsOrtValue) == 49 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, CreateCpuMemoryInfo) == 69 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, ReleaseEnv) == 92 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, ReleaseRunOptions) == 97 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, ReleaseSessionOptions) == 100 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, CreateEnvWithGlobalThreadPools) == 119 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, AddSessionConfigEntry) == 130 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, CreateAndRegisterAllocator) == 144 * sizeof(void*), "OrtApi order");
static_assert(offsetof(OrtApi, SetGlobalSpinControl) == 149 * sizeof(void*), "OrtApi order");
// ReleaseArenaCfg at index 157 is the last entry, so the declared table spans 158 pointers: 1264
// bytes on 64-bit and 632 on 32-bit.
static_assert(offsetof(OrtApi, ReleaseArenaCfg) == 157 * sizeof(void*), "OrtApi order");
