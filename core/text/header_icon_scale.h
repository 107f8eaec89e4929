#pragma once

// The subsampling factor for a general icon shown as the header logo: none (1) up to
// 44 px, else width / 34 rounded half to even, at least 1.
int header_icon_factor(int width);

// A side of n pixels after keeping every factor-th pixel: n / factor rounded up.
int subsampled_size(int size, int factor);
