// The Signals appliance's device inventory, as the console reads it.

export interface InventoryRun {
  id: string;
  status?: string;
  location?: string;
  notes?: string;
  started_utc?: string;
}

export interface InventoryDevice {
  id: string;
  namespace: string;
  display_name?: string;
  address?: string;
  last_seen_utc?: string;
  observations?: number;
}

export interface InventoryObservation {
  namespace: string;
  display_name?: string;
  ssid?: string;
  ip_address?: string;
  address?: string;
  source?: string;
  signal_dbm?: number;
  interface?: string;
  observed_utc?: string;
}

export interface DeviceInventory {
  available: boolean;
  summary: { devices?: number; runs?: number; observations?: number };
  namespaces: Array<{ namespace: string; devices: number }>;
  runs: InventoryRun[];
  devices: InventoryDevice[];
  observations: InventoryObservation[];
}
