// The template builds its address from the place's position: its code is the position as
// the service's query takes it (decimal degrees, North and East positive).
USE_POSITION latitude={LATITUDE}&longitude={LONGITUDE}
