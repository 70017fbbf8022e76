// The point templates of the curves the drawing context draws: the trill and arpeggio
// waves with the arpeggio's arrowhead, and the lower half of a brace. Each wave is one
// closed outline of cubic segments in five sections by point index: start 0 to 2, a
// repeated period 3 to 8, middle 9 to 20, a repeated period 21 to 26, end 27 to 30.
#pragma once

#include "platform/gdi/GdiTypes.h"

namespace QV::curves {

// The trill wave (x advancing, template units of 0.13 logical units).
inline constexpr POINT kTrillWave[31] = {
    {0, 0},     {-16, -20},  {92, -116},  {168, -116}, {228, -116}, {280, -20}, {348, -20},
    {440, -20}, {428, -116}, {504, -116}, {564, -116}, {616, -20},  {684, -20}, {748, -20},
    {776, -72}, {800, -52},  {824, -32},  {668, 72},   {576, 72},   {520, 72},  {528, -52},
    {452, -52}, {428, -52},  {332, 72},   {240, 72},   {136, 72},   {192, -20}, {116, -20},
    {92, -20},  {20, 20},    {0, 0}};

// The arpeggio wave (y advancing, template units of 0.25 logical units).
inline constexpr POINT kArpeggioWave[31] = {
    {370, -798}, {391, -816}, {465, -724}, {464, -661}, {465, -619}, {382, -607}, {380, -554},
    {382, -536}, {465, -490}, {464, -426}, {462, -386}, {372, -371}, {370, -319}, {372, -300},
    {444, -250}, {422, -238}, {403, -224}, {306, -320}, {306, -355}, {308, -399}, {394, -432},
    {392, -482}, {391, -547}, {308, -559}, {306, -590}, {305, -633}, {401, -669}, {402, -717},
    {404, -748}, {351, -781}, {370, -798}};

// The lower half of a brace, from its middle point; point 9 is the reference.
inline constexpr POINT kBrace[16] = {{0, 0},        {0, 24},      {0, 24},      {51, 0},
                              {866, -598},   {628, -1270}, {456, -1678}, {273, -2133},
                              {-162, -2906}, {594, -4062}, {-4, -3468},  {-214, -2766},
                              {124, -1817},  {349, -1185}, {677, -612},  {0, 0}};

// The arrowhead of an arpeggio: replaces points 9 to 20 of the arpeggio wave.
inline constexpr POINT kArpeggioArrow[27] = {
    {464, -426}, {464, -387}, {371, -370}, {370, -319}, {372, -303}, {421, -232}, {435, -241},
    {452, -252}, {499, -268}, {499, -245}, {498, -213}, {429, -116}, {381, -115}, {367, -116},
    {270, -176}, {266, -254}, {295, -233}, {310, -254}, {323, -244}, {336, -235}, {349, -227},
    {353, -234}, {372, -270}, {306, -326}, {306, -355}, {306, -397}, {392, -433}};

// Template units of the waves, in logical units.
inline constexpr double kTrillUnit = 0.13;
inline constexpr double kArpeggioUnit = 0.25;
// The brace's reference point and its two pairs of special points.
inline constexpr int kBraceReference = 9;

} // namespace QV::curves
