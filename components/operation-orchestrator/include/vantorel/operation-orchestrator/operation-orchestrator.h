// The operation orchestrator: the facade through which operations are planned, cancelled and
// handed to execution, and the planning toolkit that execution, rehearsal and the doctor
// share with it (the command step builder, Git probes, argument checks, parameter readers and records).
#pragma once

#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/operation_traits.h"
#include "vantorel/operation-orchestrator/orchestrator.h"
#include "vantorel/operation-orchestrator/parameters.h"
#include "vantorel/operation-orchestrator/restore.h"
#include "vantorel/operation-orchestrator/services.h"
