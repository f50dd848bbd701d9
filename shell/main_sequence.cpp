// The main sequence and the frame loop. All heavy preparation happens before the music
// starts and before start_ms is read; the loop allocates nothing, reads the clock once a
// frame and neither sleeps nor limits its rate.
#include "shell/main_sequence.h"

#include "data/embedded_module.h"
#include "gfx/font.h"
#include "gfx/glstate.h"
#include "platform/audio_device.h"
#include "player/live/player.h"
#include "shell/startup.h"
#include "shell/title_card.h"
#include "shell/window.h"
#include "sync/activity.h"
#include "sync/note_grid.h"

#include <GL/gl.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>

MainSequenceState main_sequence;
MusicSource music_source;

namespace
{

constexpr uint8_t PRESET_OVERLAY = PRESET_BLEND | PRESET_TEXTURE;  // 68
constexpr uint8_t PRESET_FRAME_END = PRESET_DEPTH_WRITE;           // 2

// A close request can arrive during the blank frames; the sequence then goes on to one pass
// of the frame loop with no context, and every GL call is skipped.
bool HasGlContext()
{
    return gl_context != nullptr;
}

void ShowBlankFrame()
{
    if (HasGlContext())
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SwapWindowBuffers(device_context);
    }
    PumpMessages();
}

void DrawFrame()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSpriteScene(title_scene, 0.0f);  // time 0 in every frame: the card stands still
    ApplyGlPreset(PRESET_OVERLAY);
    glColor3f(1, 1, 1);
    glBlendFunc(GL_ONE, GL_ONE);  // the overlay is added onto the picture
    ResetMatrices();
    glBindTexture(GL_TEXTURE_2D, font_texture);
    std::snprintf(main_sequence.text_buffer, TEXT_BUFFER_SIZE, OVERLAY_FORMAT,
                  main_sequence.elapsed_ms);
    DrawTextLine(main_sequence.text_buffer, 0, 1.0f, 0.0f);
    ApplyGlPreset(PRESET_FRAME_END);  // depth writes on, so the next clear reaches depth
    SwapWindowBuffers(device_context);
}

}  // namespace

int32_t RoundDown(float value)
{
    // Exact at extended precision: value - 0.5 needs at most 33 bits of mantissa.
    long double rounded = std::nearbyint(static_cast<long double>(value) - 0.5L);
    if (!(rounded >= INT32_MIN && rounded <= INT32_MAX))
        return INT32_MIN;
    return static_cast<int32_t>(rounded);
}

RowClock ComputeRowClock(int32_t elapsed_ms)
{
    float quotient = static_cast<float>(static_cast<long double>(elapsed_ms) / ROW_DURATION_MS);
    RowClock clock;
    clock.row_counter = RoundDown(quotient);
    clock.row = clock.row_counter % ROWS_PER_PATTERN;
    clock.order_position = clock.row_counter / ROWS_PER_PATTERN;
    return clock;
}

int OpenProgramWindow()
{
    if (main_sequence.text_buffer == nullptr)
        main_sequence.text_buffer = static_cast<char *>(std::malloc(TEXT_BUFFER_SIZE));
    if (main_sequence.text_buffer == nullptr || !CreateGlWindow())
        return 0;
    BuildFontTexture();
    ShowBlankFrame();
    ShowBlankFrame();
    return 1;
}

void PrepareNoteGrid(const uint8_t *module, uint32_t size)
{
    ParseNoteGrid(module, size, &note_grid);
    note_grid.activity_duration = ACTIVITY_DURATION_MS;
}

void RunFrame(uint32_t now_ms)
{
    main_sequence.elapsed_ms = static_cast<int32_t>(now_ms - main_sequence.start_ms);
    main_sequence.clock = ComputeRowClock(main_sequence.elapsed_ms);
    UpdateActivity(&note_grid, main_sequence.elapsed_ms, main_sequence.clock.row,
                   main_sequence.clock.order_position);
    if (HasGlContext())
        DrawFrame();
    PumpMessages();
    // No GL call after the pump: a close request may have released the context in it.
    main_sequence.done = quit_requested != 0;
    if (main_sequence.elapsed_ms > RUN_TIME_LIMIT_MS)
        main_sequence.done = true;
}

void RunFrameLoop(MillisecondClock clock)
{
    main_sequence.start_ms = clock();
    main_sequence.done = false;
    while (!main_sequence.done)
        RunFrame(clock());
}

void SetMusicSource(const uint8_t *data, uint32_t size)
{
    music_source.music_data = data;
    music_source.music_size = int32_t(size);
}

void StartMusic()
{
    if (music_source.music_size <= 0)
        return;  // no song embedded
    tolv::SetAudioDevice(tolv::DefaultAudioDevice());
    tolv::StartModule(music_source.music_data, uint32_t(music_source.music_size),
                      tolv::SOURCE_MEMORY);
}

int PrepareMainSequence()
{
    if (!OpenProgramWindow())
        return 0;
    PrepareNoteGrid(embedded_module, embedded_module_size);
    SetMusicSource(embedded_module, embedded_module_size);
    // Then, in this order: the music source set, the title texture and its sprite scene
    // built, the music started; start_ms is read right after the music starts.
    if (HasGlContext())
        BuildTitleTexture();
    BuildTitleScene();
    StartMusic();
    return 1;
}

void RunMainSequence()
{
    if (!PrepareMainSequence())
        EndProcess();  // nothing created is released: the process ends with it
    RunFrameLoop(ReadMillisecondClock);
    DestroyGlWindow();
    EndProcess();
}
