// Target power-up: lines low, one reset pulse after SCK and MOSI are low, then
// the enable group goes high as the very last step.
#include "link/link.h"

void isp_power_up() {
    line_lower(line_group_lower);
    line_lower(line_reset_lower);
    delay_ms(1);
    line_lower(line_sck_lower);
    line_lower(line_mosi_lower);
    line_raise(line_reset_raise);
    delay_ms(1);
    line_lower(line_reset_lower);
    delay_ms(30);
    line_raise(line_group_raise);
}
