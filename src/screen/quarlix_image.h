/*
 * Pixel size and bytes of the picture that putimage draws.
 */
#pragma once
inline const int quarlix_image_width = 204;
inline const int quarlix_image_height = 140;
inline const unsigned char quarlix_image[14564] = {0xCB, 0x00, 0x8B, 0x00};
