#pragma once
// The floor that frame times are held against: the bare draw of the sample region's two meshes
// from one display list, in the region view's frame state at home, timed to glFinish, drawn in a
// child process that applies no heap policy. Everything else is the benchmark's own: the child is
// forked before the benchmark sets anything up, so it has the same environment, display and
// driver settings, and its view sets what the region view sets. Whatever the program does to its
// heap, the floor stays where the driver puts it.
//
// Frames and floor frames are timed in turns (FramesInTurns), so that a change in the machine's
// load weighs on both alike, and each figure is the median of the paired ratios.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

class FrameFloor {
 public:
  // Forks the child and waits until it has drawn its first w x h frame; exits the benchmark when
  // the child cannot draw (no display). Call at the top of main, before anything starts a thread
  // or applies the heap policy.
  FrameFloor(int width, int height);
  // Ends the child and waits for it.
  ~FrameFloor();
  FrameFloor(const FrameFloor&) = delete;
  FrameFloor& operator=(const FrameFloor&) = delete;

  // Milliseconds of one bare frame drawn by the child.
  double FrameMs();

 private:
  pid_t child_ = -1;
  int socket_ = -1;  // requests to the child, its times back
};

// Calls each of `timed` (each returns the milliseconds of one frame) in turn, `rounds` times, each
// twice in a row, the second call timed; the times of each, in order.
std::vector<std::vector<double>> FramesInTurns(int rounds,
                                               const std::vector<std::function<double()>>& timed);

double MedianOf(std::vector<double> values);
// The median of the ratios a[i] / b[i].
double MedianRatio(const std::vector<double>& a, const std::vector<double>& b);

// The load average over 1, 5 and 15 minutes (/proc/loadavg), printed beside the figures: frame
// times on a busy machine are not those of a quiet one, though their ratios mostly are.
std::string LoadAverage();
