// The flight recorder of each repository: its events, and the recorder and watcher state the
// status bar shows (read, failed, or not read yet: never taken for "watching").
import { answered, failed, type Concern, type SliceContext } from "./context";
import type { AppDataActions } from "./types";

export type FlightActions = Pick<AppDataActions, "loadFlight" | "loadFlightRecorderState">;

export function flightConcern(ctx: SliceContext): Concern<FlightActions> {
  const { set, setIn, now, catalogued } = ctx;
  return {
    actions: {
      loadFlight: async (client, id) => {
        const events = await client.listFlightEvents(id);
        if (catalogued(id)) setIn("flightByRepo", id, events);
        return events;
      },
      loadFlightRecorderState: async (client, id) => {
        try {
          const state = await client.getFlightRecorderState(id);
          if (catalogued(id)) {
            set((s) => ({ flightStateByRepo: { ...s.flightStateByRepo, [id]: state },
              flightStateReadByRepo: { ...s.flightStateReadByRepo, [id]: answered(state, now()) } }));
          }
          return state;
        } catch (error) {
          if (catalogued(id)) set((s) => ({ flightStateReadByRepo: { ...s.flightStateReadByRepo, [id]: failed(s.flightStateReadByRepo[id], error) } }));
          throw error;
        }
      },
    },
    forget: () => undefined,
  };
}
