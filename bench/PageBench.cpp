#include "bench/Measure.h"

void RunPageBenchmarks(QTextStream&)
{
}
