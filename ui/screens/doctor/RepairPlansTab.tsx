// The repair plans: the recipes on offer for this report, read together, one chosen in the
// select and shown as its plan card.
import { useState } from "react";
import type { FindingGroup, HealthReport, RepairRecipe } from "../../bridge/records";
import { Callout, EmptyState } from "../../shell/elements/Callout";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue } from "../../shell/primitives/Kit";
import { useCoreClient } from "../../shell/StartGate";
import { useText } from "../../shell/TextLookup";
import { appDataStore } from "../../stores";
import { candidateRecipeIds, findingGroupFor } from "./doctorModel";
import { PLAN, runRepairPlan, type RepairPhase } from "./repairPlan";
import { RepairPlanCard } from "./RepairPlanCard";
import { SurfaceFrame, SurfaceSkeleton, useSurface } from "./Surface";

// A card that has left its plan: it stays shown with the recipe and group it started with while
// the reloaded report changes the recipes on offer, until "Back to plan".
interface HeldRun { recipe: RepairRecipe; group: FindingGroup; phase: RepairPhase }

export function RepairPlansTab({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const client = useCoreClient();
  const ids = candidateRecipeIds(report);
  const [held, setHeld] = useState<HeldRun | null>(null);
  const start = async (recipe: RepairRecipe, group: FindingGroup) => {
    setHeld({ recipe, group, phase: { kind: "running" } });
    const phase = await runRepairPlan(client, {
      repositoryId, groupId: group.id, recipeId: recipe.id,
      reloadHealth: () => appDataStore.getState().loadHealth(client, repositoryId),
    }, t);
    setHeld((current) => (current?.recipe.id === recipe.id ? { ...current, phase } : current));
  };
  let body;
  if (held) {
    body = <RepairPlanCard repositoryId={repositoryId} recipe={held.recipe} group={held.group} phase={held.phase}
      onStart={() => void start(held.recipe, held.group)} onBack={() => setHeld(null)} />;
  } else if (ids.length === 0) {
    body = <EmptyState title={t("doctor.surface.repair.emptyTitle")} body={t("doctor.surface.repair.emptyBody")} />;
  } else {
    body = <RecipePlans repositoryId={repositoryId} report={report} ids={ids} onStart={(recipe, group) => void start(recipe, group)} />;
  }
  return <SurfaceFrame label={t("doctor.repairPlans")}>{body}</SurfaceFrame>;
}

function RecipePlans({ repositoryId, report, ids, onStart }: {
  repositoryId: string; report: HealthReport; ids: string[]; onStart(recipe: RepairRecipe, group: FindingGroup): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const recipes = useSurface<string, RepairRecipe[]>((joined) =>
    Promise.all(joined.split("\n").map((id) => client.getRepairRecipeForRepository(repositoryId, id))), ids.join("\n"));
  const [chosen, setChosen] = useState(ids[0]);
  if (recipes.error) return <Callout tone="danger">{recipes.error}</Callout>;
  if (!recipes.data) return <SurfaceSkeleton rows={4} />;
  const loaded = recipes.data;
  const recipe = loaded.find((r) => r.id === chosen) ?? loaded[0];
  return (
    <>
      <div className="vnt-doctor-field">
        <label className="vnt-doctor-label" id="doctor-recipe-label">{t("doctor.surface.repair.selectRecipe")}</label>
        <SelectRoot value={recipe?.id} onValueChange={setChosen}>
          <SelectTrigger aria-labelledby="doctor-recipe-label" className="vnt-doctor-recipe-select"><SelectValue /></SelectTrigger>
          <SelectContent>
            {loaded.map((r) => <SelectItem key={r.id} value={r.id}>{r.title}</SelectItem>)}
          </SelectContent>
        </SelectRoot>
      </div>
      {recipe && <PlanOf repositoryId={repositoryId} report={report} recipe={recipe} onStart={onStart} />}
    </>
  );
}

function PlanOf({ repositoryId, report, recipe, onStart }: {
  repositoryId: string; report: HealthReport; recipe: RepairRecipe; onStart(recipe: RepairRecipe, group: FindingGroup): void;
}) {
  const group = findingGroupFor(report, recipe.id);
  return <RepairPlanCard repositoryId={repositoryId} recipe={recipe} group={group} phase={PLAN}
    onStart={() => { if (group) onStart(recipe, group); }} onBack={() => undefined} />;
}
