// The Sched_main unit's values that the other units read.
#include "sched/SharedValues.h"

std::string ProgramName;

int32_t SizeStop = 0;
int32_t SizeGeneration = 0;
int32_t SizeFileTotal = 0;
double SizeByteTotal = 0.0;
