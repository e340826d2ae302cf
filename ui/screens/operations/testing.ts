// Test helpers: a plan with every list empty, changed where a case needs it.
import type { OperationPreview } from "../../bridge/records";

export function planOf(changes: Partial<OperationPreview> = {}): OperationPreview {
  return {
    operationId: "op-1", intent: "Do it", operationType: "checkout", riskLevel: "safe", summary: "Moves HEAD.",
    preconditions: [], refMovements: [], commitsUnreachable: [], commitsRewritten: [], filesOverwritten: [], filesDeleted: [],
    filesConflicted: [], workingTreeImplication: "", exactCommands: [], checkpointScope: "",
    rollbackPlan: { available: false }, ...changes,
  };
}
